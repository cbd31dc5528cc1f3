#pragma once
// Window icons from raw pixels. GTK 4 only takes icons by theme name; on X11 the window manager
// reads _NET_WM_ICON, which we set straight from the description's pixels.
#include <gtk/gtk.h>

#include "core/description.hpp"

namespace veloran::shell::gtk {

// Sets the icon of `window` once it is realized. Does nothing outside X11.
void set_window_icon_pixels(GtkWindow* window, const RgbaImage& image);

}  // namespace veloran::shell::gtk
