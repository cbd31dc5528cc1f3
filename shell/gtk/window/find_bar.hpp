#pragma once
// The find bar above a window's page (the runtime decides what it shows and asks, with
// shell/window/find_in_page.hpp): a search entry whose every change searches the page again,
// "N of M" or "No results", previous and next buttons and a close button. Enter and Shift+Enter
// in the entry go to the next and the previous match, as Ctrl+G and Ctrl+Shift+G do wherever the
// focus is; Escape closes the bar, clears the marks and gives the focus back to the page. What is
// typed into the entry stays there: the page never sees those keys.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Opens the find bar of `window` (made on first use) with the focus in its entry and the last
// search selected, searched again; in an open bar, focuses and selects the text. `state`
// outlives the window.
void find_bar_open(State& state, GtkWindow* window, WebKitWebView* view);

// Ctrl+G (Ctrl+Shift+G with `forward` false) in the window: the next (or previous) match while
// the bar is open; with the bar closed it opens as find_bar_open does, the last search found
// again, as browsers do.
void find_bar_step(State& state, GtkWindow* window, WebKitWebView* view, bool forward);

}  // namespace veloran::shell::gtk
