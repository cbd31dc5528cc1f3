// The shell's built-in services on GTK: the toolkit-free app, event, path, image, menu, tray and
// resources services given what only the desktop knows (its folders, a way to run a script in a
// web view, decoding, popups and menu bars, the tray on the session bus), beside the window and
// webview queries, which are GTK's alone.
#include <glib.h>

#include "shell/builtin/builtin.hpp"
#include "shell/gtk/bridge_gtk.hpp"
#include "shell/gtk/executable.hpp"
#include "shell/gtk/menu_gtk.hpp"
#include "shell/gtk/services/builtin_services.hpp"

namespace veloran::shell::gtk {
namespace {

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

// GLib returns null for a special folder the user has not configured, and text_or_empty turns that
// into an empty string, so an empty field means the folder is unknown.
builtin::Folders desktop_folders() {
  builtin::Folders f;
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
  // Asked again at each call, because the working directory can change while the program runs; the
  // other folders are read once. GLib hands over a new string here, which GCharPtr holds until it
  // is copied.
  f.current_dir = [] { return std::string(GCharPtr(g_get_current_dir()).get()); };
  return f;
}

}  // namespace

// Builds the services in the order they need each other: events and resources first, then the
// menus, which take both, then the tray, which takes the menus as well. The event callback keeps a
// reference to `state`, so that has to outlive the services.
std::vector<std::unique_ptr<Service>> make_builtin_services(Application::State& state) {
  auto events = std::make_unique<builtin::EventService>(
      [&state](const builtin::EventService::Delivery& event) {
        // Looked up at delivery, so an event for a label without a window is dropped.
        const auto window = state.windows.find(event.webview_label);
        if (window != state.windows.end()) send_event(window->second.webview, event);
      });
  // A borrowed pointer: ownership moves into the returned list below, which leaves the object
  // where it is, so the pointer holds for as long as that service lives.
  state.events = events.get();
  const Description& d = state.description;
  const builtin::Folders folders = desktop_folders();
  state.resources = std::make_unique<builtin::Resources>();
  builtin::Resources& resources = *state.resources;

  // The toolkit halves report back to the services made after them.
  auto menu_service = std::make_shared<builtin::MenuService*>(nullptr);
  // Both cells start out null and are filled once their service exists. The callbacks dereference
  // them unchecked, so neither may fire before its assignment below.
  auto tray_service = std::make_shared<builtin::TrayService*>(nullptr);
  const char* name = g_get_application_name();
  // An empty application menu is replaced by the default one, which gets the package name a second
  // time when GLib has no application name.
  auto menus = std::make_unique<builtin::MenuService>(
      resources, *events,
      make_menu_desktop(state,
                        [menu_service](builtin::Rid rid) { (*menu_service)->activate(rid); }),
      !state.menu.empty() ? state.menu
                          : default_menu(d.package.name, name != nullptr ? name : d.package.name,
                                         linux_menu_traits()));
  *menu_service = menus.get();
  TrayEvents tray_events{[tray_service](builtin::Rid rid, const builtin::TrayClick& click) {
                           (*tray_service)->clicked(rid, click);
                         },
                         [menu_service](builtin::Rid rid) { (*menu_service)->activate(rid); }};
  builtin::Image icon{d.default_window_icon.width,
                      d.default_window_icon.height,
                      {d.default_window_icon.rgba.begin(), d.default_window_icon.rgba.end()}};
  // Has to run while `menus` still owns its service: after the std::move below, *menus would
  // dereference null.
  auto tray = std::make_unique<builtin::TrayService>(
      resources, *events, *menus, make_tray_desktop(state, std::move(tray_events)),
      std::make_shared<const builtin::Image>(std::move(icon)));
  *tray_service = tray.get();

  std::vector<std::unique_ptr<Service>> services;
  services.push_back(builtin::app_service(d));
  services.push_back(std::move(events));
  services.push_back(make_window_service(state));
  services.push_back(make_webview_service(state));
  services.push_back(builtin::path_service(folders, d.identifier));
  services.push_back(
      std::make_unique<builtin::ImageService>(resources, image_decoder(), folders, d.identifier));
  services.push_back(std::move(menus));
  services.push_back(std::move(tray));
  services.push_back(std::make_unique<builtin::ResourcesService>(resources));
  return services;
}

}  // namespace veloran::shell::gtk
