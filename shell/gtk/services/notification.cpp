// The notification desktop on Linux. Each notification goes one of two ways (see
// notification_route): through GNotification where that reaches a service GLib alone can talk to
// (the desktop portal in a sandbox, GNOME's org.gtk.Notifications for an installed application),
// or straight to org.freedesktop.Notifications over the session bus. GNOME refuses an identifier
// without an installed desktop entry, so an application run from its build tree takes the second
// way there too, and so does every desktop without org.gtk.Notifications, where GLib would send
// the body as is to servers that read it as markup.
//
// Every send is fire and forget: all bus calls are asynchronous, and a notification nobody can
// show is dropped. Clicks count only on the notifications this application sent.
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include "shell/gtk/icon.hpp"
#include "shell/gtk/policy/notification_route.hpp"
#include "shell/gtk/services/notification.hpp"
#include "shell/gtk/state.hpp"
#include "shell/services/notification.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

constexpr const char* kActivatedAction = "veloran-notification-activated";
constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kGtkServer = "org.gtk.Notifications";
// The notifications of the freedesktop way a click is recognised for, newest last.
constexpr std::size_t kMaxDelivered = 1024;

// A click on one of the application's notifications, from either way.
void activated(GSimpleAction*, GVariant*, gpointer events) {
  static_cast<NotificationEvents*>(events)->clicked();
}

// A bus name watched for its owner while the holder lives.
struct NameWatch {
  guint id = 0;
  NameWatch() = default;
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;
  ~NameWatch() {
    if (id != 0) g_bus_unwatch_name(id);
  }
};

// A signal subscription on a connection, ended with the holder.
struct SignalSubscription {
  GObjectPtr<GDBusConnection> bus;
  guint id = 0;
  SignalSubscription() = default;
  SignalSubscription(const SignalSubscription&) = delete;
  SignalSubscription& operator=(const SignalSubscription&) = delete;
  ~SignalSubscription() {
    if (id != 0) g_dbus_connection_signal_unsubscribe(bus.get(), id);
  }
};

// The answer to a method call sent with g_dbus_connection_send_message_with_reply: the reply, or
// the error.
struct Answer {
  GErrorOut error;  // made first: the reply is read into it
  GObjectPtr<GDBusMessage> reply;

  Answer(GObject* source, GAsyncResult* result)
      : reply(adopt(g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source),
                                                                     result, error.out()))) {
    if (reply && g_dbus_message_to_gerror(reply.get(), error.out())) reply.reset();
  }
  bool cancelled() const { return g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED); }
  // The reply's arguments when they have `type`, else nullptr.
  GVariant* body(const char* type) const {
    GVariant* b = reply ? g_dbus_message_get_body(reply.get()) : nullptr;
    return b != nullptr && g_variant_is_of_type(b, G_VARIANT_TYPE(type)) ? b : nullptr;
  }
  std::string sender() const {
    const char* s = reply ? g_dbus_message_get_sender(reply.get()) : nullptr;
    return s != nullptr ? s : "";
  }
};

bool lists(GVariant* capabilities, std::string_view wanted) {
  const GVariantPtr list(g_variant_get_child_value(capabilities, 0));
  for (gsize i = 0, n = g_variant_n_children(list.get()); i < n; ++i) {
    const GVariantPtr item(g_variant_get_child_value(list.get(), i));
    if (wanted == g_variant_get_string(item.get(), nullptr)) return true;
  }
  return false;
}

// The `image-data` hint of the freedesktop protocol: width, height, row stride, alpha, bits per
// sample, channels, pixels.
GVariant* image_data(const RgbaImage& image) {
  if (!image.complete()) return nullptr;
  return g_variant_new(
      "(iiibii@ay)", static_cast<gint32>(image.width), static_cast<gint32>(image.height),
      static_cast<gint32>(image.width * 4), TRUE, 8, 4,
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, image.rgba.data(), image.rgba.size(), 1));
}

class Desktop final : public NotificationDesktop {
 public:
  Desktop(const State& state, const Description& description, NotificationEvents& events)
      : state_(state),
        application_(retain(state.app.get())),
        description_(description),
        events_(events) {
    const auto action = adopt(g_simple_action_new(kActivatedAction, nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(activated), &events_);
    g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(action.get()));
    // How GLib itself tells that it runs in a sandbox and has to use the portal.
    sandboxed_ = g_file_test("/.flatpak-info", G_FILE_TEST_EXISTS);
  }
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;
  ~Desktop() override {
    g_cancellable_cancel(cancellable_.get());
    g_action_map_remove_action(G_ACTION_MAP(application_.get()), kActivatedAction);
  }

  // Known once the way out (and for the freedesktop way, the server's capabilities) is.
  Way way() override {
    // Without a session bus the application said so once at start.
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(application_.get()));
    if (bus == nullptr) return Way::none;
    watch(bus);
    route_ = policy::notification_route({sandboxed_, entry_installed(), gtk_service_});
    if (route_ == policy::NotificationRoute::undecided)
      return Way::later;  // the name watch's answer
    if (route_ == policy::NotificationRoute::freedesktop && !capabilities_) {
      ask_capabilities();
      return Way::later;
    }
    return Way::now;
  }

  void show(const NotificationRequest& request) override {
    if (route_ == policy::NotificationRoute::gnotification) {
      send_gnotification(request);
    } else if (capabilities_) {
      notify(request, capabilities_->body_markup);
    }
  }

  bool present(std::string_view window_label) override { return state_.present(window_label); }

 private:
  struct Capabilities {
    std::string owner;  // the server that answered
    bool body_markup = false;
  };

  // Looked up as the desktop looks it up, over the XDG data folders; GLib keeps the folders'
  // listing and follows their changes.
  bool entry_installed() const {
    const std::string id = description_.identifier + ".desktop";
    return adopt(g_desktop_app_info_new(id.c_str())) != nullptr;
  }

  // The two services' owners are followed from the first send on: a server that replaces
  // another is asked for its capabilities again, and the clicks of one are never taken for
  // another's.
  void watch(GDBusConnection* bus) {
    if (bus_) return;
    bus_ = retain(bus);
    server_watch_.id = g_bus_watch_name_on_connection(
        bus, kServer, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char* owner, gpointer self) {
          static_cast<Desktop*>(self)->server_changed(owner);
        },
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<Desktop*>(self)->server_changed("");
        },
        this, nullptr);
    gtk_watch_.id = g_bus_watch_name_on_connection(
        bus, kGtkServer, G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, gpointer self) {
          static_cast<Desktop*>(self)->gtk_service_changed(true);
        },
        [](GDBusConnection*, const char*, gpointer self) {
          static_cast<Desktop*>(self)->gtk_service_changed(false);
        },
        this, nullptr);
    signals_.bus = retain(bus);
    signals_.id =
        g_dbus_connection_signal_subscribe(bus, kServer, kServer, nullptr, kServerPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, on_signal, this, nullptr);
  }

  void server_changed(std::string_view owner) {
    if (capabilities_ && capabilities_->owner != owner) capabilities_.reset();
    std::erase_if(delivered_, [&](const auto& d) { return d.first != owner; });
  }

  void gtk_service_changed(bool present) {
    gtk_service_ = present;
    events_.ready();
  }

  // Sends a method call to the notification server; `done` gets the answer.
  void call(GObjectPtr<GDBusMessage> message, GAsyncReadyCallback done) {
    g_dbus_connection_send_message_with_reply(bus_.get(), message.get(),
                                              G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                              cancellable_.get(), done, this);
  }

  void ask_capabilities() {
    if (asking_) return;
    asking_ = true;
    call(adopt(g_dbus_message_new_method_call(kServer, kServerPath, kServer, "GetCapabilities")),
         [](GObject* source, GAsyncResult* result, gpointer data) {
           const Answer answer(source, result);
           if (answer.cancelled()) return;
           static_cast<Desktop*>(data)->capabilities_known(answer);
         });
  }

  void capabilities_known(const Answer& answer) {
    asking_ = false;
    GVariant* list = answer.body("(as)");
    if (list == nullptr) {
      // Nobody to show them: what waits is dropped, and said so once.
      if (!warned_) {
        g_warning("no answer from %s (%s): desktop notifications are not shown", kServer,
                  answer.error.message().c_str());
        warned_ = true;
      }
      events_.unavailable();
      return;
    }
    capabilities_ = Capabilities{answer.sender(), lists(list, "body-markup")};
    events_.ready();
  }

  void notify(const NotificationRequest& request, bool body_markup) {
    const Description& d = description_;
    const auto text = notification_text(request, d.shown_name(), body_markup);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(d.identifier.c_str()));
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // The installed icon by the identifier when the icon theme has it, as the window does; else
    // the built-in pixels, which servers show as the notification's icon when no icon is named.
    const char* icon = installed_icon(gdk_display_get_default(), d);
    if (icon == nullptr) {
      icon = "";
      if (GVariant* image = image_data(d.default_window_icon)) {
        g_variant_builder_add(&hints, "{sv}", "image-data", image);
      }
    }
    // A click on the notification is its "default" action; 0 replaces nothing.
    const char* const actions[] = {"default", "", nullptr};
    auto message = adopt(g_dbus_message_new_method_call(kServer, kServerPath, kServer, "Notify"));
    g_dbus_message_set_body(
        message.get(),
        g_variant_new("(susss^as@a{sv}i)", d.shown_name().c_str(), 0u, icon, text.summary.c_str(),
                      text.body.c_str(), actions, g_variant_builder_end(&hints), -1));
    call(std::move(message), [](GObject* source, GAsyncResult* result, gpointer data) {
      const Answer answer(source, result);
      if (answer.cancelled()) return;
      static_cast<Desktop*>(data)->delivered(answer);
    });
  }

  void delivered(const Answer& answer) {
    GVariant* body = answer.body("(u)");
    if (body == nullptr) return;  // lost: sends never fail the page
    guint32 id = 0;
    g_variant_get(body, "(u)", &id);
    const std::string sender = answer.sender();
    // A server that took over since it was asked: the next send asks again.
    if (capabilities_ && capabilities_->owner != sender) capabilities_.reset();
    delivered_.emplace_back(sender, id);
    if (delivered_.size() > kMaxDelivered) delivered_.pop_front();
  }

  static void on_signal(GDBusConnection*, const char* sender, const char*, const char*,
                        const char* member, GVariant* params, gpointer data) {
    auto* self = static_cast<Desktop*>(data);
    const auto ours = [&](guint32 id) {
      return std::find(self->delivered_.begin(), self->delivered_.end(),
                       std::pair<std::string, guint32>(sender != nullptr ? sender : "", id));
    };
    guint32 id = 0;
    if (g_str_equal(member, "ActionInvoked") &&
        g_variant_is_of_type(params, G_VARIANT_TYPE("(us)"))) {
      const char* key = nullptr;
      g_variant_get(params, "(u&s)", &id, &key);
      if (g_str_equal(key, "default") && ours(id) != self->delivered_.end()) {
        g_action_group_activate_action(G_ACTION_GROUP(self->application_.get()), kActivatedAction,
                                       nullptr);
      }
    } else if (g_str_equal(member, "NotificationClosed") &&
               g_variant_is_of_type(params, G_VARIANT_TYPE("(uu)"))) {
      g_variant_get(params, "(uu)", &id, nullptr);
      if (const auto it = ours(id); it != self->delivered_.end()) self->delivered_.erase(it);
    }
  }

  void send_gnotification(const NotificationRequest& request) {
    const auto text = notification_text(request, description_.shown_name(), false);
    const auto n = adopt(g_notification_new(text.summary.c_str()));
    if (!text.body.empty()) g_notification_set_body(n.get(), text.body.c_str());
    const std::string action = std::string("app.") + kActivatedAction;
    g_notification_set_default_action(n.get(), action.c_str());
    // A fresh identifier each time: a later notification never replaces an earlier one.
    g_application_send_notification(G_APPLICATION(application_.get()), random_uuid().c_str(),
                                    n.get());
  }

  const State& state_;
  GObjectPtr<GtkApplication> application_;  // held: the action goes with the desktop
  const Description& description_;
  NotificationEvents& events_;
  bool sandboxed_ = false;
  policy::NotificationRoute route_ = policy::NotificationRoute::undecided;

  GObjectPtr<GCancellable> cancellable_ = adopt(g_cancellable_new());
  GObjectPtr<GDBusConnection> bus_;
  NameWatch server_watch_;
  NameWatch gtk_watch_;
  SignalSubscription signals_;
  std::optional<bool> gtk_service_;  // org.gtk.Notifications has an owner
  std::optional<Capabilities> capabilities_;
  bool asking_ = false;
  bool warned_ = false;
  std::deque<std::pair<std::string, guint32>> delivered_;  // (server, id)
};

}  // namespace

std::unique_ptr<NotificationDesktop> make_notification_desktop(const State& state,
                                                               NotificationEvents& events) {
  return std::make_unique<Desktop>(state, *state.description, events);
}

}  // namespace gtk
}  // namespace veloran::shell
