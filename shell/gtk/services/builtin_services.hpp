#pragma once
// The window shell's own services on GTK: the window and webview queries, and the built-in set.
#include <functional>
#include <memory>
#include <vector>

#include "shell/builtin/image.hpp"
#include "shell/builtin/menus.hpp"
#include "shell/builtin/tray.hpp"
#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

std::unique_ptr<Service> make_window_service(Application::State& state);
std::unique_ptr<Service> make_webview_service(Application::State& state);

// The toolkit's halves of the image, menu and tray services: PNG and JPEG decoding, popups and
// menu bars (choices go to `activate`), tray icons on the session bus.
builtin::Decode image_decoder();
GObjectPtr<GdkTexture> texture_of(const builtin::Image& image);
std::unique_ptr<builtin::MenuDesktop> make_menu_desktop(Application::State& state,
                                                        std::function<void(builtin::Rid)> activate);
struct TrayEvents {
  std::function<void(builtin::Rid tray, const builtin::TrayClick& click)> clicked;
  std::function<void(builtin::Rid item)> chose;  // an item of a tray's menu
};
std::unique_ptr<builtin::TrayDesktop> make_tray_desktop(Application::State& state,
                                                        TrayEvents events);

// All of them with the toolkit-free app, event and path services, in the order they are added
// to the application.
std::vector<std::unique_ptr<Service>> make_builtin_services(Application::State& state);

}  // namespace veloran::shell::gtk
