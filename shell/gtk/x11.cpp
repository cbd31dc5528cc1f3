/*
 * Finds the Xlib display and window id behind a GDK surface, with an empty answer for null or
 * another back end's surface.
 */
#include "shell/gtk/x11.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>

namespace veloran::shell::gtk::x11 {

std::optional<Surface> surface_of(GdkSurface* surface) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  // The display is GDK's own connection, so callers must not close it.
  return Surface{gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)),
                 gdk_x11_surface_get_xid(surface)};
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace veloran::shell::gtk::x11
#endif
