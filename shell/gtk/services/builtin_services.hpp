#pragma once
// The toolkit halves of the shell's built-in services on GTK.
#include <functional>
#include <memory>
#include <vector>

#include "shell/builtin/image.hpp"
#include "shell/builtin/menus.hpp"
#include "shell/builtin/tray.hpp"
#include "shell/builtin/window_queries.hpp"
#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

using builtin::TrayEvents;

// The toolkit's halves of the window queries, image, menu and tray services: window and monitor
// facts, PNG and JPEG decoding, popups and menu bars (choices go to `activate`), tray icons on
// the session bus.
std::unique_ptr<builtin::WindowDesktop> make_window_desktop(State& state);
builtin::Decode image_decoder();
std::unique_ptr<builtin::MenuDesktop> make_menu_desktop(State& state,
                                                        std::function<void(builtin::Rid)> activate);
std::unique_ptr<builtin::TrayDesktop> make_tray_desktop(State& state, TrayEvents events);

}  // namespace veloran::shell::gtk
