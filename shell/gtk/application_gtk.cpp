// The application builder and run loop on GTK 4: a single-instance GtkApplication whose id is the
// bundle identifier.
#include <gtk/gtk.h>
#include <malloc.h>
#include <webkit/webkit.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "core/fatal.hpp"
#include "shell/bridge.hpp"
#include "shell/gtk/bridge_gtk.hpp"
#include "shell/gtk/download_notice_gtk.hpp"
#include "shell/gtk/local_origin.hpp"
#include "shell/gtk/menu_gtk.hpp"
#include "shell/gtk/renderer.hpp"
#include "shell/gtk/services/builtin_services.hpp"
#include "shell/gtk/spelling_gtk.hpp"
#include "shell/gtk/state.hpp"
#include "shell/gtk/web_data.hpp"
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
  auto* state = static_cast<Application::State*>(data);
  // GLib ends the process when the session bus connection closes, and the bus closes it on a
  // message it will not take. Nothing a page sends may end the application: without the bus,
  // only notifications and the single-instance handover are lost.
  if (GDBusConnection* bus = g_application_get_dbus_connection(app)) {
    g_dbus_connection_set_exit_on_close(bus, FALSE);
  }
  install_menu(GTK_APPLICATION(app), state->menu, state->description);
}

// The first activation is the end of launching: windows declared by the description are made,
// then the start-up hook runs, once. Later activations (a second launch handing over) present
// the window that is already open.
void on_activate(GApplication*, gpointer data) {
  auto* state = static_cast<Application::State*>(data);
  if (state->launched) {
    const auto main = state->windows.find("main");
    GtkWindow* window = main != state->windows.end() ? main->second.window
                        : state->windows.empty()     ? nullptr
                                                     : state->windows.begin()->second.window;
    if (window != nullptr) gtk_window_present(window);
    return;
  }
  state->launched = true;
  auto hooked = state->setup(*state->handle);
  if (!hooked) {
    fatal("Failed to setup app: error encountered during setup hook: " + hooked.error().message);
  }
}

}  // namespace
}  // namespace gtk

Service* Application::State::find_service(std::string_view name) const {
  for (const auto* list : {&services, &builtin_services}) {
    for (const auto& s : *list) {
      if (s->name() == name) return s.get();
    }
  }
  return nullptr;
}

void Application::State::forget_document(std::string_view label) {
  if (events != nullptr) events->forget(label);
  if (resources != nullptr) resources->forget(label);
  if (const auto it = windows.find(label); it != windows.end()) it->second.hand_offs.reset();
}

const gtk::WindowEntry* Application::State::window_of(const WebKitWebView* view,
                                                      std::string* label) const {
  for (const auto& [l, entry] : windows) {
    if (entry.webview == view) {
      if (label != nullptr) *label = l;
      return &entry;
    }
  }
  return nullptr;
}

gtk::WindowEntry* Application::State::window_of(const WebKitWebView* view, std::string* label) {
  return const_cast<gtk::WindowEntry*>(std::as_const(*this).window_of(view, label));
}

Application::Application(std::unique_ptr<State> state) : state_(std::move(state)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run() {
  const int status = g_application_run(G_APPLICATION(state_->app.get()), 0, nullptr);
  // The final exit notice: windows are gone, services are dropped in reverse order.
  state_->windows.clear();
  while (!state_->services.empty()) state_->services.pop_back();
  std::fflush(stdout);
  std::exit(status);
}

ApplicationBuilder ApplicationBuilder::create_default() { return ApplicationBuilder(); }

ApplicationBuilder& ApplicationBuilder::service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::menu(std::vector<Submenu> menu) {
  menu_ = std::move(menu);
  return *this;
}

ApplicationBuilder& ApplicationBuilder::default_menu(bool enabled) {
  default_menu_ = enabled;
  return *this;
}

Result<Application> ApplicationBuilder::build(Description description) && {
  auto state = std::make_unique<Application::State>();
  state->description = std::move(description);
  state->services = std::move(services_);
  state->setup = std::move(setup_);
  const Description& d = state->description;

  if (!g_application_id_is_valid(d.identifier.c_str())) {
    return unexpected(Error::invalid("invalid application identifier `" + d.identifier + "`"));
  }

  // The run time: names first, since the engine's and the toolkit's folders and window classes
  // follow them.
  g_set_prgname(d.identifier.c_str());
  if (d.product_name) g_set_application_name(d.product_name->c_str());
  gtk::choose_renderer();
  if (!gtk::hardware_rendering()) {
    gtk::settle_software_path();
    state->idle_trim = std::make_unique<gtk::IdleTrim>();
  }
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
    gtk::GErrorOut error;
    const auto bus = gtk::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (bus == nullptr) {
      flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
      g_warning("no session bus (%s): no single-instance handover, no notifications",
                error.message().c_str());
    }
  }
  state->app = gtk::adopt(gtk_application_new(d.identifier.c_str(), flags));

  // The default application menu, unless one was given or the default is switched off.
  if (menu_) {
    state->menu = std::move(*menu_);
  } else if (default_menu_) {
    state->menu = shell::default_menu(d.package.name, gtk::trimmed(g_get_application_name()),
                                      gtk::linux_menu_traits());
  }

  // The command bridge: the permission authority takes over the description's list.
  state->authority = std::make_unique<permissions::Authority>(state->description.permissions);
  std::string call_key;
  try {
    call_key = bridge::new_call_key();
  } catch (const std::exception& e) {
    return unexpected(Error::platform(e.what()));
  }
  state->dispatcher = std::make_unique<Dispatcher>(
      *state->authority, std::move(call_key), gtk::kLocalPrefix,
      [st = state.get()](std::string_view name) { return st->find_service(name); },
      build::kTestBuild);

  // Web content: one context with the local origin and the bridge, one persistent session.
  state->context = gtk::adopt(webkit_web_context_new());
  if (auto bridge = gtk::install_bridge_extension(state->context.get()); !bridge) {
    return unexpected(std::move(bridge).error());
  }
  gtk::register_local_origin(state->context.get(), state->description.assets);
  gtk::check_spelling(state->context.get());
  state->session = gtk::create_network_session(
      d.identifier, [st = state.get()](WebKitDownload* download, std::string_view name) {
        gtk::show_refused_download(*st, download, name);
      });

  state->backend = std::make_unique<App::Backend>(App::Backend{*state});
  state->handle = std::make_unique<App>(state->description, *state->backend);
  state->signals.push_back(gtk::connect(state->app.get(), "startup", gtk::on_startup, state.get()));
  state->signals.push_back(
      gtk::connect(state->app.get(), "activate", gtk::on_activate, state.get()));

  // The shell's own services, then the registered ones, each initialised in order.
  state->builtin_services = gtk::make_builtin_services(*state);
  for (auto& service : state->services) {
    auto ready = service->initialize(*state->handle);
    if (!ready) return unexpected(std::move(ready).error());
  }
  return Application(std::move(state));
}

}  // namespace veloran::shell
