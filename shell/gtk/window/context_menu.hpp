#pragma once
// The web view's context menu on WebKitGTK: the engine's entries sorted by the portable table
// (shell/window/context_menu.hpp), and "Open Link in Browser", which hands the link to the link
// opener.
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Arranges every context menu of `view`; `state` outlives it.
SignalConnection connect_context_menu(WebKitWebView* view, State& state);

}  // namespace veloran::shell::gtk
