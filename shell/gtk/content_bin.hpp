#pragma once
// A single-child container that asks for a given natural size and enforces a minimum size. The
// window is sized from its natural content, so the web view's area, not the whole window with
// its menu bar, gets exactly the requested inner size.
//
// Until told otherwise it also paints a backdrop of one colour under its child: a web view draws
// nothing before its first page has been painted, and the window should show the page's
// background from its first frame on, not the toolkit's.
#include <gtk/gtk.h>

#include <vector>

#include "shell/window/find_in_page.hpp"

namespace veloran::shell::gtk {

GtkWidget* content_bin_new(GtkWidget* child, int natural_width, int natural_height, int min_width,
                           int min_height, const GdkRGBA& backdrop);

// Stops painting the backdrop (the child covers the area now). Later calls do nothing.
void content_bin_drop_backdrop(GtkWidget* bin);

// The find marks drawn over the child, in its coordinates: every match in yellow and the current
// one in orange, multiplied with what the page shows under them (as a highlighter pen would: the
// page's background takes the colour, dark text stays dark). None when `marks` is empty.
void content_bin_set_marks(GtkWidget* bin, std::vector<FindMark> marks);

// Takes the child off the screen while its window cannot be seen (the engine then marks the page
// hidden and stops drawing it), or puts it back, with the focus where it was. From going off until
// it has drawn again, the area shows what the child last showed, never an empty frame.
void content_bin_set_child_shown(GtkWidget* bin, bool shown);

}  // namespace veloran::shell::gtk
