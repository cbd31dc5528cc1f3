// The notification service on Linux: GNotification through the GtkApplication, which reaches the
// desktop's notification service on the session bus under the application's identifier (the
// freedesktop backend sends the application name as app_name and the identifier as the
// desktop-entry hint).
#include <gio/gio.h>

#include "shell/gtk/state.hpp"
#include "shell/notification_request.hpp"
#include "shell/services.hpp"
#include "veloran/build_config.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

constexpr const char* kActivatedAction = "veloran-notification-activated";

// Clicking a delivered notification brings the main window to the front; pages never see it.
void present_main(GSimpleAction*, GVariant*, gpointer data) {
  auto* state = static_cast<Application::State*>(data);
  const auto main = state->windows.find("main");
  if (main == state->windows.end()) return;
  if (build::kTestBuild) g_printerr("notification: activated, presenting the window main\n");
  gtk_window_present(main->second.window);
}

struct Delivery {
  GApplication* app;
  std::string id;
  GNotification* notification;
};

gboolean deliver(gpointer data) {
  auto* d = static_cast<Delivery*>(data);
  // Without a session bus the application said so once at start; sending would only add
  // criticals of GLib's own.
  if (g_application_get_dbus_connection(d->app) != nullptr) {
    g_application_send_notification(d->app, d->id.c_str(), d->notification);
  }
  g_object_unref(d->notification);
  g_object_unref(d->app);
  std::default_delete<Delivery>{}(d);
  return G_SOURCE_REMOVE;
}

class NotificationService final : public Service {
 public:
  std::string_view name() const override { return "notification"; }

  std::vector<PageScriptSource> page_scripts() const override {
    return {{"notification.js", injected::kNotificationScript}};
  }

  Result<void> initialize(App& app) override {
    auto* gtk_app = dynamic_cast<GtkApp*>(&app);
    if (gtk_app == nullptr) return unexpected(Error::invalid("not an application of this shell"));
    state_ = &gtk_app->state();
    GSimpleAction* action = g_simple_action_new(kActivatedAction, nullptr);
    g_signal_connect(action, "activate", G_CALLBACK(present_main), state_);
    g_action_map_add_action(G_ACTION_MAP(state_->app.get()), G_ACTION(action));
    g_object_unref(action);
    return {};
  }

  bool handle(const Invocation& call, Reply reply) override {
    if (call.operation == "is_permission_granted") {
      reply(nlohmann::json(true));
    } else if (call.operation == "request_permission") {
      reply(nlohmann::json("granted"));
    } else if (call.operation == "notify") {
      auto request = read_notification_options(call.args);
      if (!request) {
        reply(unexpected(request.error()));
        return true;
      }
      send(*request);
      reply(nlohmann::json(nullptr));
    } else {
      return false;
    }
    return true;
  }

 private:
  void send(const NotificationRequest& request) {
    const Description& d = state_->description;
    const std::string heading = request.title ? *request.title : d.product_name.value_or("");
    GNotification* n = g_notification_new(heading.c_str());
    if (request.body) g_notification_set_body(n, request.body->c_str());
    const std::string action = std::string("app.") + kActivatedAction;
    g_notification_set_default_action(n, action.c_str());
    // A fresh identifier each time: a later notification never replaces an earlier one.
    auto* delivery = std::make_unique<Delivery>(
                         Delivery{G_APPLICATION(g_object_ref(state_->app.get())), random_uuid(), n})
                         .release();
    g_idle_add(deliver, delivery);
  }

  Application::State* state_ = nullptr;
};

}  // namespace
}  // namespace gtk

std::unique_ptr<Service> notification_service() {
  return std::make_unique<gtk::NotificationService>();
}

}  // namespace veloran::shell
