#pragma once
// The X window system beneath GDK's X11 back end: the one place that asks GDK for the X display
// and window of a surface. GTK 4.18 deprecates these calls, with no replacement (its X11 back end
// as a whole is deprecated), while X11 still carries many desktops; they are kept here on
// purpose, and only here are their deprecation warnings silenced. Everything past them is Xlib.
#include <gtk/gtk.h>

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>

#include <optional>

namespace veloran::shell::gtk::x11 {

struct Surface {
  Display* display = nullptr;
  Window window = 0;
};

// The X display and window of `surface`; nothing when it is no X11 surface (Wayland, or not
// realized yet).
std::optional<Surface> surface_of(GdkSurface* surface);

}  // namespace veloran::shell::gtk::x11
#endif
