#pragma once
// What a window shows about its page (shell/window/page_status.hpp decides it): the strip above the
// page with the site and its security while the document is not the application's own, the link
// status at the page's bottom-left corner, the zoom note at its top-right corner and the
// full-screen note at its top.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// Gives `window`, whose bars hold `view`, the strip and the notes; the connections to the view
// go with the window's entry.
std::vector<SignalConnection> add_page_status(GtkWindow* window, WebKitWebView* view);

// Shows the zoom note for `level` in the window of `view` (one given add_page_status).
void show_zoom_note(WebKitWebView* view, double level);

}  // namespace veloran::shell::gtk
