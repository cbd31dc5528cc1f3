#pragma once
// The view keys (shell/window/view_keys.hpp) of one window, bound to its web view: each command is
// a window action ("win.reload", ...), and its keys reach it only when the page leaves them alone.
// The mouse's back and forward buttons go back and forward too.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// `state` outlives the window.
void add_view_commands(State& state, GtkWindow* window, WebKitWebView* view);

}  // namespace veloran::shell::gtk
