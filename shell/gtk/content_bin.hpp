#pragma once
// A single-child container that asks for a given natural size and enforces a minimum size. The
// window is sized from its natural content, so the web view's area, not the whole window with
// its menu bar, gets exactly the requested inner size.
#include <gtk/gtk.h>

namespace veloran::shell::gtk {

GtkWidget* content_bin_new(GtkWidget* child, int natural_width, int natural_height, int min_width,
                           int min_height);

}  // namespace veloran::shell::gtk
