#pragma once
// Windows with a web view on GTK 4 + WebKitGTK.
#include "shell/error.hpp"
#include "shell/gtk/state.hpp"
#include "shell/platform.hpp"

namespace veloran::shell::gtk {

// Opens the window and its web view that `request` asks for, records it in `state` and starts
// the view's first load.
Result<void> open_window(State& state, const WindowRequest& request);

}  // namespace veloran::shell::gtk
