// The platform on GTK 4 + WebKitGTK 6.0: the run loop, the toolkit and the engine brought up for
// the application, the desktop's facts for the built-in services.
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit/webkit.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

#include "shell/gtk/bridge.hpp"
#include "shell/gtk/executable.hpp"
#include "shell/gtk/local_origin.hpp"
#include "shell/gtk/menu.hpp"
#include "shell/gtk/policy/folders.hpp"
#include "shell/gtk/renderer.hpp"
#include "shell/gtk/services/builtin_services.hpp"
#include "shell/gtk/services/notification.hpp"
#include "shell/gtk/services/opener.hpp"
#include "shell/gtk/settings_store.hpp"
#include "shell/gtk/state.hpp"
#include "shell/gtk/window.hpp"
#include "shell/gtk/window/download_notice.hpp"
#include "shell/gtk/window/spelling.hpp"
#include "shell/gtk/window/web_data.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

namespace gtk {
namespace {

std::string trimmed(const char* text) {
  if (text == nullptr) return {};
  std::string s(text);
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Settings for the software path (no GPU render node), made before the toolkit and the engine
// start.
//
// Every frame of a web view is copied and composited in this process through buffers of a few
// MiB each, made and freed again frame after frame. By default glibc hands such blocks back to
// the system after each frame (unmapping them, or trimming the heap), and the next frame takes
// them again as fresh pages that the kernel has to fault in and zero: most of the time this
// process spent painting. Blocks below the mapping threshold come from the heap, and the heap
// keeps up to the trim threshold of free memory at its end, so the next frame reuses the last
// frame's pages. The thresholds hold a 4K window's frames; once the windows stop drawing, the
// kept memory goes back (IdleTrim).
//
// Before it starts a web process the engine looks for a GPU render device to hand it, by bringing
// up EGL in this process: Mesa's software rasteriser, some 40-60 ms of this thread just when the
// new web process wants its first answers. The shared-memory renderer opens no such device, and
// the machine has none; naming the null device as that device skips the look. A value the user
// set stays.
void settle_software_path() {
  constexpr int kMiB = 1 << 20;
  mallopt(M_MMAP_THRESHOLD, 32 * kMiB);
  mallopt(M_TRIM_THRESHOLD, 64 * kMiB);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
}

void on_startup(GApplication* app, gpointer data) {
  auto* state = static_cast<State*>(data);
  // GLib ends the process when the session bus connection closes, and the bus closes it on a
  // message it will not take. Nothing a page sends may end the application: without the bus,
  // only notifications and the single-instance handover are lost.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
  }
  state->color_scheme =
      std::make_unique<DesktopColorScheme>(g_application_get_dbus_connection(app));
  install_menu(*state);
}

void on_activate(GApplication*, gpointer data) { static_cast<State*>(data)->events->activated(); }

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

builtin::Folders desktop_folders() {
  policy::XdgFolders f;
  f.home = text_or_empty(g_get_home_dir());
  f.cache = text_or_empty(g_get_user_cache_dir());
  f.config = text_or_empty(g_get_user_config_dir());
  f.data = text_or_empty(g_get_user_data_dir());
  f.runtime = text_or_empty(g_get_user_runtime_dir());
  f.temp = text_or_empty(g_get_tmp_dir());
  f.audio = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_MUSIC));
  f.document = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS));
  f.download = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD));
  f.picture = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_PICTURES));
  f.public_share = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE));
  f.video = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS));
  f.desktop = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP));
  f.templates = text_or_empty(g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES));
  f.executable_dir = executable_dir();
  builtin::Folders folders = policy::xdg_folders(std::move(f));
  folders.current_dir = [] { return std::string(GCharPtr(g_get_current_dir()).get()); };
  return folders;
}

// The platform on GTK 4 + WebKitGTK: a single-instance GtkApplication whose id is the bundle
// identifier, one web context with the local origin and the page bridge, one persistent
// network session.
class GtkPlatform final : public Platform {
 public:
  ~GtkPlatform() override {
    close_windows();
    if (settings_timer_ != 0) g_source_remove(settings_timer_);
  }

  Result<void> start(const Description& d, PlatformEvents& events) override {
    state_.description = &d;
    state_.events = &events;
    if (!g_application_id_is_valid(d.identifier.c_str())) {
      return unexpected(Error::invalid("invalid application identifier `" + d.identifier + "`"));
    }

    // Names first, since the engine's and the toolkit's folders and window classes follow them.
    g_set_prgname(d.identifier.c_str());
    if (d.product_name) g_set_application_name(d.product_name->c_str());
    if (!hardware_rendering()) {
      settle_software_path();
      state_.idle_trim = std::make_unique<IdleTrim>();
    }
    state_.heap_sight = std::make_unique<HeapSight>("application");
    if (!gtk_init_check()) {
      const char* display = g_getenv("DISPLAY");
      return unexpected(Error::platform(std::string("cannot open display") +
                                        (display != nullptr ? std::string(" ") + display : "")));
    }
    // The tests run under X11 and Wayland alike and check which one GDK took.
    if (build::kTestBuild) {
      g_printerr("display: %s\n", G_OBJECT_TYPE_NAME(gdk_display_get_default()));
    }
    // Single instance needs the session bus. Without one the application still runs, on its own:
    // a second launch opens a second window and notifications are not shown.
    GApplicationFlags flags = G_APPLICATION_DEFAULT_FLAGS;
    {
      GErrorOut error;
      const auto bus = adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
      if (bus == nullptr) {
        flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
        g_warning("no session bus (%s): no single-instance handover, no notifications",
                  error.message().c_str());
      }
    }
    state_.app = adopt(gtk_application_new(d.identifier.c_str(), flags));

    // Web content: one context with the local origin and the bridge, one persistent session.
    state_.context = adopt(webkit_web_context_new());
    if (auto bridge = install_bridge_extension(state_.context.get()); !bridge) {
      return unexpected(std::move(bridge).error());
    }
    register_local_origin(state_.context.get(), d.assets);
    check_spelling(state_.context.get());
    state_.session = create_network_session(d.identifier);
    refuse_downloads(state_, state_.session.get());
    state_.signals.push_back(connect(state_.app.get(), "startup", on_startup, &state_));
    state_.signals.push_back(connect(state_.app.get(), "activate", on_activate, &state_));
    return {};
  }

  std::string application_name() const override { return trimmed(g_get_application_name()); }
  DesktopMenuTraits menu_traits() const override { return linux_menu_traits(); }
  void install_menu(const std::vector<Submenu>& menu) override { state_.menu = menu; }
  std::string_view local_prefix() const override { return kLocalPrefix; }

  Result<void> open_window(const WindowRequest& request) override {
    return gtk::open_window(state_, request);
  }

  void present(std::string_view label) override { state_.present(label); }

  void send_event(const builtin::EventService::Delivery& event) override {
    const auto it = state_.windows.find(event.webview_label);
    if (it != state_.windows.end()) gtk::send_event(it->second.webview, event);
  }

  builtin::Folders folders() const override { return desktop_folders(); }
  builtin::Decode image_decoder() const override { return gtk::image_decoder(); }
  std::unique_ptr<builtin::MenuDesktop> menu_desktop(
      std::function<void(builtin::Rid)> chose) override {
    return make_menu_desktop(state_, std::move(chose));
  }
  std::unique_ptr<builtin::TrayDesktop> tray_desktop(builtin::TrayEvents events) override {
    return make_tray_desktop(state_, std::move(events));
  }
  std::unique_ptr<builtin::WindowDesktop> window_desktop() override {
    return make_window_desktop(state_);
  }

  std::unique_ptr<Launcher> launcher() override { return make_launcher(state_.app.get()); }
  std::unique_ptr<NotificationDesktop> notification_desktop(NotificationEvents& events) override {
    return make_notification_desktop(state_, events);
  }
  std::unique_ptr<SettingsStore> settings_store() override {
    return make_settings_store(state_.description->identifier);
  }
  void write_settings_after(std::chrono::milliseconds after) override {
    if (settings_timer_ != 0) g_source_remove(settings_timer_);
    settings_timer_ = g_timeout_add(
        static_cast<guint>(after.count()),
        +[](gpointer self) -> gboolean {
          auto* platform = static_cast<GtkPlatform*>(self);
          platform->settings_timer_ = 0;
          platform->state_.events->settings_due();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void warn(const std::string& line) override { g_warning("%s", line.c_str()); }

  int run() override { return g_application_run(G_APPLICATION(state_.app.get()), 0, nullptr); }

  void close_windows() override { state_.windows.clear(); }

 private:
  State state_;
  guint settings_timer_ = 0;  // the write of changed settings that waits
};

}  // namespace

const WindowEntry* State::window_of(const WebKitWebView* view, std::string* label) const {
  for (const auto& [l, entry] : windows) {
    if (entry.webview == view) {
      if (label != nullptr) *label = l;
      return &entry;
    }
  }
  return nullptr;
}

std::string State::label_of(const WebKitWebView* view) const {
  std::string label;
  window_of(view, &label);
  return label;
}

bool State::present(std::string_view label) const {
  const auto it = windows.find(label);
  if (it == windows.end()) return false;
  gtk_window_present(it->second.window);
  return true;
}

}  // namespace gtk

std::unique_ptr<Platform> make_platform() { return std::make_unique<gtk::GtkPlatform>(); }

}  // namespace veloran::shell
