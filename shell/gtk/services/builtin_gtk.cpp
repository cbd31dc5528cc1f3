// The shell's built-in services on GTK: the toolkit-free app, event and path services given what
// only the desktop knows (its folders, a way to run a script in a web view), beside the window and
// webview queries, which are GTK's alone.
#include <glib.h>

#include "shell/builtin/builtin.hpp"
#include "shell/gtk/executable.hpp"
#include "shell/gtk/services/builtin_services.hpp"

namespace veloran::shell::gtk {
namespace {

std::string text_or_empty(const char* text) { return text != nullptr ? text : ""; }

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
  f.current_dir = [] { return std::string(GCharPtr(g_get_current_dir()).get()); };
  return f;
}

}  // namespace

std::vector<std::unique_ptr<Service>> make_builtin_services(Application::State& state) {
  auto events = std::make_unique<builtin::EventService>(
      [&state](const std::string& label, const std::string& script) {
        const auto window = state.windows.find(label);
        if (window == state.windows.end()) return;
        webkit_web_view_evaluate_javascript(window->second.webview, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
      });
  state.events = events.get();
  std::vector<std::unique_ptr<Service>> services;
  services.push_back(builtin::app_service(state.description));
  services.push_back(std::move(events));
  services.push_back(make_window_service(state));
  services.push_back(make_webview_service(state));
  services.push_back(builtin::path_service(desktop_folders(), state.description.identifier));
  return services;
}

}  // namespace veloran::shell::gtk
