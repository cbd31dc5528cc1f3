// What the window and webview services ask of the desktop, read from GTK and GDK. Screen
// positions come from X11; Wayland does not tell clients where their windows are.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include "shell/gtk/policy/color_scheme.hpp"
#include "shell/gtk/services/builtin_services.hpp"

// After the shell's headers: Xlib defines `None`, `Status` and others as macros.
#ifdef GDK_WINDOWING_X11
#include "shell/gtk/x11.hpp"
#endif

namespace veloran::shell::gtk {
namespace {

using builtin::Monitor;
using builtin::PixelPosition;
using builtin::PixelSize;

// A window has no surface until it is realized, so a window that was never shown has none of the
// flags. The state is read at the moment of the call.
bool toplevel_state(GtkWindow* window, GdkToplevelState flag) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & flag) != 0;
}

GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

// GTK measures widgets in logical pixels. Multiplying by the whole-number scale factor gives
// device pixels: 800 by 600 at scale 2 becomes 1600 by 1200.
PixelSize physical_size(GtkWidget* widget) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return {static_cast<double>(gtk_widget_get_width(widget)) * scale,
          static_cast<double>(gtk_widget_get_height(widget)) * scale};
}

// Where `widget` sits in `window`, logical pixels; the top left corner when it is not shown.
graphene_point_t point_in_window(GtkWidget* widget, GtkWindow* window) {
  const graphene_point_t zero{0, 0};
  graphene_point_t at = zero;
  // The window is its own origin, so it needs no computing. Otherwise the computation fails when
  // the two widgets share no ancestor, and the reset below then gives the corner.
  if (widget != GTK_WIDGET(window) &&
      !gtk_widget_compute_point(widget, GTK_WIDGET(window), &zero, &at)) {
    at = zero;
  }
  return at;
}

Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle g;
  // The geometry is in logical pixels and is passed on unscaled, with the scale factor beside it;
  // the sizes and positions of windows elsewhere in this class are already multiplied.
  gdk_monitor_get_geometry(monitor, &g);
  // Linux desktops name a monitor by its connector ("HDMI-1").
  const char* connector = gdk_monitor_get_connector(monitor);
  Monitor m;
  // A monitor without a connector name keeps the default name.
  if (connector != nullptr) m.name = connector;
  m.geometry = {g.x, g.y, g.width, g.height};
  // GDK 4 does not tell where panels and docks are: the whole monitor.
  m.work_area = m.geometry;
  m.scale_factor = gdk_monitor_get_scale_factor(monitor);
  return m;
}

// The window's surface origin on the screen, logical pixels; nothing where the desktop hides it.
std::optional<graphene_point_t> surface_origin(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (const auto xs = x11::surface_of(surface)) {
    int x = 0, y = 0;
    Window child;
    // Asks the X server where the surface's own corner (0, 0) lies on the root window, which gives
    // the position in device pixels.
    XTranslateCoordinates(xs->display, xs->window, DefaultRootWindow(xs->display), 0, 0, &x, &y,
                          &child);
    // Dividing brings X's device pixels back to logical ones, so that callers can add widget
    // offsets before scaling: x = 300 at scale 2 gives 150.
    const int scale = gdk_surface_get_scale_factor(surface);
    return graphene_point_t{static_cast<float>(x) / scale, static_cast<float>(y) / scale};
  }
#endif
  (void)window;
  return std::nullopt;
}

// Answers for windows by label. Each call looks the label up again in the shared state and asks
// GTK afresh, so nothing here goes stale when a window closes. An unknown label gives an empty or
// default answer, false, or no action.
class WindowDesktop final : public builtin::WindowDesktop {
 public:
  explicit WindowDesktop(State& state) : state_(state) {}

  std::vector<std::string> labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, entry] : state_.windows) labels.push_back(label);
    return labels;
  }

  builtin::WindowFacts facts(const std::string& label) const override {
    builtin::WindowFacts f;
    const WindowEntry* w = entry(label);
    if (w == nullptr) return f;
    // GTK gives null for a window that never had a title; the facts then carry an empty one.
    const char* title = gtk_window_get_title(w->window);
    f.title = title != nullptr ? title : "";
    f.closable = gtk_window_get_deletable(w->window);
    f.decorated = gtk_window_get_decorated(w->window);
    f.enabled = gtk_widget_is_sensitive(GTK_WIDGET(w->window));
    f.focused = gtk_window_is_active(w->window);
    f.fullscreen = gtk_window_is_fullscreen(w->window);
    f.maximized = gtk_window_is_maximized(w->window);
    // GTK 4 windows have no getter for being minimized, unlike maximized and fullscreen, so this
    // comes from the surface's state.
    f.minimized = toplevel_state(w->window, GDK_TOPLEVEL_STATE_MINIMIZED);
    f.resizable = gtk_window_get_resizable(w->window);
    f.visible = gtk_widget_get_visible(GTK_WIDGET(w->window));
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
    f.scale_factor = scale;
    f.outer_size = physical_size(GTK_WIDGET(w->window));
    f.view_size = physical_size(GTK_WIDGET(w->webview));
    const graphene_point_t at = point_in_window(GTK_WIDGET(w->webview), w->window);
    // The offset is logical like the sizes were: a view 40 pixels below the window's top at scale
    // 2 is reported at y = 80.
    f.view_position = {static_cast<double>(at.x) * scale, static_cast<double>(at.y) * scale};
    return f;
  }

  std::optional<PixelPosition> screen_position(const std::string& label, Part part) const override {
    const WindowEntry* w = entry(label);
    if (w == nullptr) return std::nullopt;
    const auto origin = surface_origin(w->window);
    if (!origin) return std::nullopt;
    const graphene_point_t at = part == Part::View
                                    ? point_in_window(GTK_WIDGET(w->webview), w->window)
                                    : graphene_point_t{0, 0};
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w->window));
    // Origin and offset are added as logical pixels and scaled once. With the origin at 150, the
    // view 20 further in and scale 2, the result is 340.
    return PixelPosition{static_cast<double>(origin->x + at.x) * scale,
                         static_cast<double>(origin->y + at.y) * scale};
  }

  std::vector<Monitor> monitors(const std::string& label) const override {
    std::vector<Monitor> list;
    const WindowEntry* w = entry(label);
    if (w == nullptr) return list;
    GListModel* monitors = gdk_display_get_monitors(display_of(w->window));
    for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
      // The list hands out a new reference with each item, which the smart pointer releases at the
      // end of the turn. The list itself belongs to the display and is not released.
      const auto m = adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i)));
      list.push_back(monitor_of(m.get()));
    }
    return list;
  }

  std::optional<Monitor> current_monitor(const std::string& label) const override {
    const WindowEntry* w = entry(label);
    GdkSurface* surface = w != nullptr ? gtk_native_get_surface(GTK_NATIVE(w->window)) : nullptr;
    if (surface == nullptr) return std::nullopt;
    // This monitor is borrowed from the display, unlike the items of the list in monitors(), so it
    // must not be adopted.
    GdkMonitor* m = gdk_display_get_monitor_at_surface(display_of(w->window), surface);
    if (m == nullptr) return std::nullopt;
    return monitor_of(m);
  }

  std::optional<PixelPosition> cursor_position(const std::string& label) const override {
#ifdef GDK_WINDOWING_X11
    const WindowEntry* w = entry(label);
    GdkSurface* surface = w != nullptr ? gtk_native_get_surface(GTK_NATIVE(w->window)) : nullptr;
    if (const auto xs = x11::surface_of(surface)) {
      Display* display = xs->display;
      Window root, child;
      int root_x = 0, root_y = 0, x = 0, y = 0;
      unsigned mask = 0;
      // The label only serves to find the X display. The root coordinates are already device
      // pixels and, unlike those of screen_position(), need no scaling.
      XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y,
                    &mask);
      return PixelPosition{static_cast<double>(root_x), static_cast<double>(root_y)};
    }
#endif
    (void)label;
    return std::nullopt;
  }

  // As the window shows it: GTK's settings as GTK and the engine read them.
  builtin::Theme theme() const override {
    GtkSettings* settings = gtk_settings_get_default();
    gboolean prefer_dark = FALSE;
    char* raw_name = nullptr;
    // The theme name comes back as a newly allocated copy, which the pointer below frees. The
    // string from g_getenv is not ours to free.
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &raw_name, nullptr);
    const GCharPtr name(raw_name);
    const char* gtk_theme = g_getenv("GTK_THEME");
    const bool dark = policy::shows_dark(prefer_dark != FALSE, name != nullptr ? name.get() : "",
                                         gtk_theme != nullptr ? gtk_theme : "");
    return dark ? builtin::Theme::Dark : builtin::Theme::Light;
  }

  void set_maximized(const std::string& label, bool maximized) override {
    const WindowEntry* w = entry(label);
    if (w == nullptr) return;
    // Both calls are requests to the window manager, so facts() may still report the old state
    // straight afterwards.
    if (maximized) {
      gtk_window_maximize(w->window);
    } else {
      gtk_window_unmaximize(w->window);
    }
  }

  // True means that the inspector was opened or closed, without saying which; false means no such
  // window, or developer extras switched off.
  bool toggle_devtools(const std::string& label) override {
    const WindowEntry* w = entry(label);
    if (w == nullptr) return false;
    WebKitSettings* settings = webkit_web_view_get_settings(w->webview);
    if (!webkit_settings_get_enable_developer_extras(settings)) return false;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(w->webview);
    // An inspector that has a web view of its own counts as open.
    if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
      webkit_web_inspector_close(inspector);
    } else {
      webkit_web_inspector_show(inspector);
    }
    return true;
  }

 private:
  // The pointer goes into the map and stays valid until that entry is erased; callers use it
  // within one call and do not keep it.
  const WindowEntry* entry(const std::string& label) const {
    const auto it = state_.windows.find(label);
    return it != state_.windows.end() ? &it->second : nullptr;
  }

  State& state_;
};

}  // namespace

// The result keeps a reference to the state, which therefore has to outlive it.
std::unique_ptr<builtin::WindowDesktop> make_window_desktop(State& state) {
  return std::make_unique<WindowDesktop>(state);
}

}  // namespace veloran::shell::gtk
