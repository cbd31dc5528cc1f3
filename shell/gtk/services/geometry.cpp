/*
 * Turns sizes and places into JSON of whole physical pixels. GDK measures in logical pixels, so
 * its values are multiplied by the scale factor on the way out, while X11 already answers in
 * physical ones. `screen_position` builds on `surface_origin`, adding the widget's offset in
 * logical pixels before scaling the sum. Without an X11 surface the two position queries return an
 * error text.
 */
#include "shell/gtk/services/geometry.hpp"

#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/x11/gdkx.h>
#endif

namespace veloran::shell::gtk::geometry {

// The casts cut off the fraction and do not round: 1280.9 becomes 1280.
nlohmann::json size_json(double width, double height) {
  return {{"width", static_cast<long>(width)}, {"height", static_cast<long>(height)}};
}

nlohmann::json position_json(double x, double y) {
  return {{"x", static_cast<long>(x)}, {"y", static_cast<long>(y)}};
}

nlohmann::json monitor_json(GdkMonitor* monitor) {
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char* connector = gdk_monitor_get_connector(monitor);
  // With a scale of 2, a monitor at logical x 1920 is reported at 3840.
  const nlohmann::json size = size_json(g.width * scale, g.height * scale);
  const nlohmann::json position = position_json(g.x * scale, g.y * scale);
  return {{"name", connector != nullptr ? nlohmann::json(connector) : nlohmann::json(nullptr)},
          {"size", size},
          {"position", position},
          {"workArea", {{"size", size}, {"position", position}}},
          {"scaleFactor", scale}};
}

std::optional<graphene_point_t> surface_origin(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  // The surface is null until the window is realized; the origin is then unknown, as on Wayland.
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    const Window xid = gdk_x11_surface_get_xid(surface);
    int x = 0, y = 0;
    Window child;
    // Maps the surface's corner (0, 0) to the root window. The result is in physical pixels, hence
    // the division by the scale below.
    XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    const int scale = gdk_surface_get_scale_factor(surface);
    return graphene_point_t{static_cast<float>(x) / scale, static_cast<float>(y) / scale};
  }
#endif
  (void)window;
  return std::nullopt;
}

Json screen_position(GtkWidget* widget, GtkWindow* window) {
  const auto origin = surface_origin(window);
  if (!origin) {
    return unexpected(
        std::string("this desktop does not tell applications where their windows are"));
  }
  graphene_point_t at{0, 0};
  if (widget != GTK_WIDGET(window)) {
    graphene_point_t in_window;
    const graphene_point_t zero{0, 0};
    // If the offset cannot be computed, `at` stays zero and the window's own origin is reported.
    if (gtk_widget_compute_point(widget, GTK_WIDGET(window), &zero, &in_window)) at = in_window;
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window));
  // A window at physical x 300 with scale 2 has the origin 150; a widget 20 further in gives 170,
  // reported as 340.
  return position_json((origin->x + at.x) * scale, (origin->y + at.y) * scale);
}

Json cursor_position(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface != nullptr && GDK_IS_X11_SURFACE(surface)) {
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    Window root, child;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                  &mask);
    // Root coordinates are physical pixels already, so no scale is applied.
    return position_json(root_x, root_y);
  }
#endif
  (void)window;
  return unexpected(std::string("this desktop does not tell applications where the pointer is"));
}

}  // namespace veloran::shell::gtk::geometry
