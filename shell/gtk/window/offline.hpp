#pragma once
// What a window shows when its page cannot be loaded at all: the application's own offline page,
// which names the address and says what failed. For the workspace it tries again by itself, with
// back-off, and as soon as the desktop reports that the network is back; a page elsewhere is not
// retried, and the page leads back to the window's own address instead. A certificate error is
// shown as such and never bypassed.
#include <webkit/webkit.h>

#include <string>
#include <vector>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// Watches one web view; `title` heads the page (the product name), `home` is the address the
// window was opened on.
std::vector<SignalConnection> watch_failed_loads(WebKitWebView* view, std::string title,
                                                 std::string home);

// Reloads what `view` shows, from the network when `bypass_cache`. On the offline page that is the
// address that failed, tried again now.
void reload(WebKitWebView* view, bool bypass_cache);

}  // namespace veloran::shell::gtk
