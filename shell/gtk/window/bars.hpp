#pragma once
// A window's content and the bars the shell shows with it (the find bar above the page, notices
// such as a refused download below it), in one vertical box that is the window's child; the page
// sits in an overlay, for what the shell shows over it (the link status, short notes).
#include <gtk/gtk.h>

#include <string>

namespace veloran::shell::gtk {

// A box holding `content` (the page), to be made the window's child.
GtkWidget* window_bars_new(GtkWidget* content);

// A bar of the shell's (a notice, a question) in the toolbar style: its label first, taking the
// room that the buttons appended after it leave, shortened by `ellipsize` when that is too little.
struct MessageBar {
  GtkWidget* bar;
  GtkWidget* label;
};
MessageBar message_bar_new(PangoEllipsizeMode ellipsize);

// Puts `bar` above the page (`top`) or below it. The bar shows and hides itself.
void window_bars_add(GtkWidget* bars, GtkWidget* bar, bool top);

// Puts `widget` over the page, where its alignment places it. It takes no pointer input: the
// page under it keeps it.
void window_bars_add_over_page(GtkWidget* bars, GtkWidget* widget);

// The bars of `window`, or none.
GtkWidget* window_bars_of(GtkWindow* window);

// Test builds say where a bar's button is once it is drawn, so that the tests can press it: at
// the second frame from now, when the first one has laid the bar out, stderr gets
// "`what` at X Y WIDTH HEIGHT" in the window's coordinates. Other builds do nothing.
void report_bounds_when_drawn(GtkWidget* widget, std::string what);

}  // namespace veloran::shell::gtk
