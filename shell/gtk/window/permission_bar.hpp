#pragma once
// The question a window puts above its page when the page asks for the camera, the microphone
// or the location and the engine leaves the choice to the shell: the engine's requests go to the
// runtime, which decides what is asked, what is granted at once and what is remembered
// (shell/window/permission_prompt.hpp); the bar shows the question it names, with Allow and Deny,
// and reports the click.
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Takes the permission requests of `view` (of the window `label`) that are the shell's to decide,
// with a bar for the questions in `bars` (the window's bars). Other requests (notifications,
// pointer lock, ...) are left to the engine. `state` outlives the window.
std::vector<SignalConnection> ask_for_permissions(State& state, std::string label,
                                                  WebKitWebView* view, GtkWidget* bars);

}  // namespace veloran::shell::gtk
