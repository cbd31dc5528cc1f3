#pragma once
// The view's loads and the desktop's network, told to the runtime, which owns each window's
// offline page (shell/window/offline.hpp): the back end maps the engine's errors and certificate
// flags to the portable kinds and carries out the answers, showing the page's text in place of
// the failed load or loading the shown address again.
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Watches one web view of `state`'s windows.
std::vector<SignalConnection> watch_failed_loads(State& state, WebKitWebView* view);

// Reloads what `view` shows, from the network when `bypass_cache`, as the runtime says: on the
// offline page that is the address that failed, tried again now.
void reload(State& state, WebKitWebView* view, bool bypass_cache);

}  // namespace veloran::shell::gtk
