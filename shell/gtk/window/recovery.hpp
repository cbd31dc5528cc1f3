#pragma once
// When the engine's web process dies, the window reloads its page by itself instead of staying
// blank, after the delay the runtime names (shell/window/recovery.hpp); the back end maps the
// engine's reasons to the portable ones and holds the timer. The page scripts and the bridge come
// back with the new process, since they belong to the view, not to the process.
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Watches one web view of `state`'s windows.
std::vector<SignalConnection> recover_from_crashes(State& state, WebKitWebView* view);

// Whether the view's web process died and the reload that brings it back is still to come.
bool web_process_gone(WebKitWebView* view);

}  // namespace veloran::shell::gtk
