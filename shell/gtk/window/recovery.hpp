#pragma once
// When the engine's web process dies, the window reloads its page by itself instead of staying
// blank; if it keeps dying, it waits longer each time. The page scripts and the bridge come back
// with the new process, since they belong to the view, not to the process.
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

std::vector<SignalConnection> recover_from_crashes(WebKitWebView* view);

// Whether the view's web process died and the reload that brings it back is still to come.
bool web_process_gone(WebKitWebView* view);

}  // namespace veloran::shell::gtk
