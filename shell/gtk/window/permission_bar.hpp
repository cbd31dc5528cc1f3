#pragma once
// The question a window puts above its page when the page asks for the camera, the microphone
// or the location and the engine leaves the choice to the shell (shell/window/permission_prompt.hpp
// decides what is asked, what is granted at once and what is remembered): the asking origin and
// what it wants, with Allow and Deny, one request at a time.
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Takes the permission requests of `view` that are the shell's to decide, with a bar for the
// questions in `bars` (the window's bars). Other requests (notifications, pointer lock, ...) are
// left to the engine. `state` outlives the window.
std::vector<SignalConnection> ask_for_permissions(State& state, WebKitWebView* view,
                                                  GtkWidget* bars);

}  // namespace veloran::shell::gtk
