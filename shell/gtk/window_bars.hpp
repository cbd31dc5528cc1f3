#pragma once
// A window's content and the bars the shell shows with it (the find bar above the page, notices
// such as a refused download below it), in one vertical box that is the window's child; the page
// sits in an overlay, for what the shell shows over it (the link status, short notes).
#include <gtk/gtk.h>

namespace veloran::shell::gtk {

// A box holding `content` (the page), to be made the window's child.
GtkWidget* window_bars_new(GtkWidget* content);

// Puts `bar` above the page (`top`) or below it. The bar shows and hides itself.
void window_bars_add(GtkWidget* bars, GtkWidget* bar, bool top);

// Puts `widget` over the page, where its alignment places it. It takes no pointer input: the
// page under it keeps it.
void window_bars_add_over_page(GtkWidget* bars, GtkWidget* widget);

// The bars of `window`, or none.
GtkWidget* window_bars_of(GtkWindow* window);

}  // namespace veloran::shell::gtk
