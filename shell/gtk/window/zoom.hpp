#pragma once
// The page zoom of the application's windows: the GTK back end reports the zoom keys and the
// wheel's turns to the runtime, which keeps the one level (shell/window/zoom.hpp) and its
// settings, and shows in every view the level it answers with.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/window/view_keys.hpp"

namespace veloran::shell::gtk {

struct State;

// Gives `view` its starting zoom `level` (before its first load) and Ctrl+wheel zooming,
// page-first: the page has the turn, and the shell's page script (shell/injected/channel.js) says
// whether it cancelled it. A turn the engine hands back unused (over a frame that does not
// scroll) zooms too.
void add_page_zoom(State& state, GtkWindow* window, WebKitWebView* view, double level);

// The zoom keys' commands on `view` (one added with add_page_zoom; on any other nothing).
void zoom_page(WebKitWebView* view, ViewCommand command);

// The page in `view` had the Ctrl+wheel turns so far and cancelled them or left them alone (to
// zoom).
void ctrl_wheel_answered(WebKitWebView* view, bool left_alone);

}  // namespace veloran::shell::gtk
