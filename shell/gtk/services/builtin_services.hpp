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

using builtin::TrayEvents;

std::unique_ptr<Service> make_window_service(State& state);
std::unique_ptr<Service> make_webview_service(State& state);

// The toolkit's halves of the image, menu and tray services: PNG and JPEG decoding, popups and
// menu bars (choices go to `activate`), tray icons on the session bus.
builtin::Decode image_decoder();
GObjectPtr<GdkTexture> texture_of(const builtin::Image& image);
std::unique_ptr<builtin::MenuDesktop> make_menu_desktop(State& state,
                                                        std::function<void(builtin::Rid)> activate);
std::unique_ptr<builtin::TrayDesktop> make_tray_desktop(State& state, TrayEvents events);

}  // namespace veloran::shell::gtk
