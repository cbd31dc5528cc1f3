// The window service: the queries pages may make about windows, answered from GTK and GDK.
#include <functional>
#include <map>

#include "shell/builtin/args.hpp"
#include "shell/gtk/services/builtin_services.hpp"
#include "shell/gtk/services/geometry.hpp"

namespace veloran::shell::gtk {
namespace {

using geometry::Json;

// Reads one bit of the GDK surface's state. A window has no surface until it is realized, so the
// answer before that is false rather than a crash in the cast below.
bool toplevel_state(GtkWindow* window, GdkToplevelState flag) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & flag) != 0;
}

GdkDisplay* display_of(GtkWindow* window) { return gtk_widget_get_display(GTK_WIDGET(window)); }

nlohmann::json all_monitors(GtkWindow* window) {
  nlohmann::json list = nlohmann::json::array();
  GListModel* monitors = gdk_display_get_monitors(display_of(window));
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    // The list model hands out a new reference with each item. `adopt` takes it over and drops it
    // at the end of the turn; a plain pointer here would leak one monitor object per query.
    const auto m = adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i)));
    list.push_back(geometry::monitor_json(m.get()));
  }
  return list;
}

// Null, not an error, when the window has no surface yet or GDK finds no monitor for it. The
// monitor is borrowed from the display here, so unlike the items of the monitor list it must not
// go through `adopt`.
nlohmann::json current_monitor(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr) return nullptr;
  GdkMonitor* m = gdk_display_get_monitor_at_surface(display_of(window), surface);
  return m != nullptr ? geometry::monitor_json(m) : nlohmann::json(nullptr);
}

// GDK 4 has no notion of a primary monitor, so the first one in the display's list answers. The
// empty check comes first because item 0 of an empty list is null.
nlohmann::json primary_monitor(GtkWindow* window) {
  GListModel* monitors = gdk_display_get_monitors(display_of(window));
  if (g_list_model_get_n_items(monitors) == 0) return nullptr;
  const auto m = adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0)));
  return geometry::monitor_json(m.get());
}

// Finds the monitor under a point given in physical pixels. The first match in the display's order
// wins.
Json monitor_from_point(GtkWindow* window, const nlohmann::json& args) {
  const auto x = args.find("x");
  const auto y = args.find("y");
  // `find` gives `end()` for a missing key and also when `args` is no object, so both must be
  // ruled out before the iterators are read.
  if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number()) {
    return unexpected(std::string("arguments `x` and `y` must be numbers"));
  }
  GListModel* monitors = gdk_display_get_monitors(display_of(window));
  for (guint i = 0; i < g_list_model_get_n_items(monitors); ++i) {
    const auto m = adopt(static_cast<GdkMonitor*>(g_list_model_get_item(monitors, i)));
    GdkRectangle g;
    gdk_monitor_get_geometry(m.get(), &g);
    const int s = gdk_monitor_get_scale_factor(m.get());
    const double px = x->get<double>(), py = y->get<double>();
    // GDK's geometry is in logical units, so each edge is multiplied by the monitor's scale. A
    // monitor at x 1920, 1280 wide, with scale 2 covers 3840 up to but not including 6400. The far
    // edges are left out so that two monitors side by side at one scale do not both claim the line
    // where they meet.
    const bool inside =
        px >= g.x * s && px < (g.x + g.width) * s && py >= g.y * s && py < (g.y + g.height) * s;
    if (inside) return geometry::monitor_json(m.get());
  }
  // A point outside every monitor is a valid question, so it gets null; only malformed arguments
  // give an error.
  return nlohmann::json(nullptr);
}

std::string theme() {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean prefer_dark = FALSE;
  char* raw_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &raw_name, nullptr);
  // `g_object_get` returns a copy of the theme name that the caller must free, and it may be null.
  // Either sign of darkness is enough: "Adwaita-dark" counts as dark even when the preference is
  // off, while "Adwaita" then gives "light".
  const GCharPtr name(raw_name);
  const bool dark = prefer_dark || (name != nullptr && g_str_has_suffix(name.get(), "-dark"));
  return dark ? "dark" : "light";
}

// Turns GTK's logical size into device pixels: 800 by 600 at scale 2 becomes 1600 by 1200. A
// widget that has not been laid out yet reports 0 by 0.
Json physical_size(GtkWidget* widget) {
  const int scale = gtk_widget_get_scale_factor(widget);
  return geometry::size_json(gtk_widget_get_width(widget) * scale,
                             gtk_widget_get_height(widget) * scale);
}

class WindowService final : public Service {
 public:
  explicit WindowService(State& state) : state_(state) {}
  std::string_view name() const override { return "window"; }

  // Returns false, with `reply` untouched, for an operation this service does not know. For a
  // known one it replies once and returns true, even when the reply is an error.
  bool handle(const Invocation& call, Reply reply) override {
    const std::string& op = call.operation;
    if (op == "get_all_windows") {
      nlohmann::json labels = nlohmann::json::array();
      // Answered before any label is looked up, so it works whichever window asks. The map keeps
      // its keys sorted, so the labels come in that order and not in the order of opening.
      for (const auto& [label, entry] : state_.windows) labels.push_back(label);
      reply(labels);
      return true;
    }
    const auto query = queries().find(op);
    if (query == queries().end()) return false;
    // A page may ask about another window by its label; without one the question is about the
    // window the call came from.
    const std::string label = args::optional_text(call.args, "label").value_or(call.window_label);
    const auto it = state_.windows.find(label);
    if (it == state_.windows.end()) {
      reply(unexpected("window not found: " + label));
      return true;
    }
    reply(query->second(it->second, call.args));
    return true;
  }

 private:
  using Query = std::function<Json(const WindowEntry&, const nlohmann::json&)>;

  // Built on the first call and then shared. The lambdas capture nothing and get the window entry
  // as an argument, so the table holds no pointer to a window that might close. A new query needs
  // only an entry here, since `handle` finds it by name.
  static const std::map<std::string, Query, std::less<>>& queries() {
    static const std::map<std::string, Query, std::less<>> table = {
        {"activity_name",
         [](const WindowEntry&, const nlohmann::json&) -> Json {
           // Listed although it can only fail: the page then gets this reason, where a name
           // missing from the table would make `handle` return false.
           return unexpected(std::string("windows have no activity name on this desktop"));
         }},
        {"scene_identifier",
         [](const WindowEntry&, const nlohmann::json&) -> Json {
           return unexpected(std::string("windows have no scene identifier on this desktop"));
         }},
        {"available_monitors",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return all_monitors(w.window);
         }},
        {"current_monitor",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return current_monitor(w.window);
         }},
        {"primary_monitor",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return primary_monitor(w.window);
         }},
        {"monitor_from_point",
         [](const WindowEntry& w, const nlohmann::json& a) {
           return monitor_from_point(w.window, a);
         }},
        {"cursor_position",
         [](const WindowEntry& w, const nlohmann::json&) {
           return geometry::cursor_position(w.window);
         }},
        {"inner_position",
         [](const WindowEntry& w, const nlohmann::json&) {
           // The inner queries measure the web view and the outer ones the window widget, through
           // the same helpers.
           return geometry::screen_position(GTK_WIDGET(w.webview), w.window);
         }},
        {"outer_position",
         [](const WindowEntry& w, const nlohmann::json&) {
           return geometry::screen_position(GTK_WIDGET(w.window), w.window);
         }},
        {"inner_size", [](const WindowEntry& w,
                          const nlohmann::json&) { return physical_size(GTK_WIDGET(w.webview)); }},
        {"outer_size", [](const WindowEntry& w,
                          const nlohmann::json&) { return physical_size(GTK_WIDGET(w.window)); }},
        {"internal_toggle_maximize",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           // The one entry that changes the window. A window that cannot be resized is left as it
           // is and the reply is still null. Maximizing is a request to the desktop, so
           // `is_maximized` asked straight afterwards may still give the old state.
           if (gtk_window_get_resizable(w.window)) {
             if (gtk_window_is_maximized(w.window)) {
               gtk_window_unmaximize(w.window);
             } else {
               gtk_window_maximize(w.window);
             }
           }
           return nlohmann::json(nullptr);
         }},
        // GTK 4 offers no "keep above" any more, and the shell never asks for it.
        {"is_always_on_top",
         [](const WindowEntry&, const nlohmann::json&) -> Json { return false; }},
        {"is_closable",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           // `gboolean` is an int: without the cast the page would receive 1 or 0 instead of true
           // or false. The same holds for the casts below.
           return static_cast<bool>(gtk_window_get_deletable(w.window));
         }},
        {"is_decorated",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return static_cast<bool>(gtk_window_get_decorated(w.window));
         }},
        {"is_enabled",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return static_cast<bool>(gtk_widget_is_sensitive(GTK_WIDGET(w.window)));
         }},
        {"is_focused",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return static_cast<bool>(gtk_window_is_active(w.window));
         }},
        {"is_fullscreen",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return static_cast<bool>(gtk_window_is_fullscreen(w.window));
         }},
        {"is_maximizable",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           // The same condition that `internal_toggle_maximize` tests, so the two must change
           // together.
           return static_cast<bool>(gtk_window_get_resizable(w.window));
         }},
        {"is_maximized",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return static_cast<bool>(gtk_window_is_maximized(w.window));
         }},
        {"is_minimizable", [](const WindowEntry&, const nlohmann::json&) -> Json { return true; }},
        {"is_minimized",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           // GTK has no getter for this on the window, so it is read from the surface's state.
           return toplevel_state(w.window, GDK_TOPLEVEL_STATE_MINIMIZED);
         }},
        {"is_resizable",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           return static_cast<bool>(gtk_window_get_resizable(w.window));
         }},
        {"is_visible",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           // This is the widget's own visible flag, so a minimized window still counts as visible.
           return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(w.window)));
         }},
        {"scale_factor",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           // GTK gives this factor as a whole number, and the sizes above are multiplied by the
           // same one, so a page that divides by it gets back GTK's logical units.
           return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window)));
         }},
        {"theme", [](const WindowEntry&, const nlohmann::json&) -> Json { return theme(); }},
        {"title",
         [](const WindowEntry& w, const nlohmann::json&) -> Json {
           const char* title = gtk_window_get_title(w.window);
           // An untitled window may have a null title, from which a `std::string` must not be
           // built.
           return std::string(title != nullptr ? title : "");
         }},
    };
    return table;
  }

  State& state_;
};

// Each window entry holds one web view, which goes by the window's label. That is why this service
// looks web views up in `state_.windows`.
class WebviewService final : public Service {
 public:
  explicit WebviewService(State& state) : state_(state) {}
  std::string_view name() const override { return "webview"; }

  bool handle(const Invocation& call, Reply reply) override {
    const std::string& op = call.operation;
    if (op == "get_all_webviews") {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& [label, entry] : state_.windows) {
        // Two pairs that start with strings become one JSON object, such as {"label": "main",
        // "windowLabel": "main"}.
        list.push_back({{"label", label}, {"windowLabel", label}});
      }
      reply(list);
      return true;
    }
    // Unknown names leave here, before the label is looked up. The last `else` below relies on
    // this: an operation added to this test without a branch of its own would toggle the
    // inspector.
    if (op != "webview_position" && op != "webview_size" && op != "internal_toggle_devtools") {
      return false;
    }
    const std::string label = args::optional_text(call.args, "label").value_or(call.webview_label);
    const auto it = state_.windows.find(label);
    if (it == state_.windows.end()) {
      reply(unexpected("web view not found: " + label));
      return true;
    }
    const WindowEntry& w = it->second;
    if (op == "webview_position") {
      // Relative to the window's content, as a web view's position is.
      graphene_point_t at{0, 0};
      const graphene_point_t zero{0, 0};
      // The call fails when GTK cannot relate the two widgets, for which the origin stands in.
      if (!gtk_widget_compute_point(GTK_WIDGET(w.webview), GTK_WIDGET(w.window), &zero, &at)) {
        at = zero;
      }
      const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
      // The offset is logical until scaled: a web view 40 units below the window's top edge at
      // scale 2 gives y 80.
      reply(geometry::position_json(at.x * scale, at.y * scale));
    } else if (op == "webview_size") {
      reply(physical_size(GTK_WIDGET(w.webview)));
    } else {
      WebKitSettings* settings = webkit_web_view_get_settings(w.webview);
      // The inspector depends on this setting, so a view without it gets an error and not a silent
      // null.
      if (!webkit_settings_get_enable_developer_extras(settings)) {
        reply(unexpected(std::string("developer tools are only available in debug builds")));
        return true;
      }
      WebKitWebInspector* inspector = webkit_web_view_get_inspector(w.webview);
      // The inspector has a web view of its own only while it is open, which tells the toggle
      // which way to go.
      if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
        webkit_web_inspector_close(inspector);
      } else {
        webkit_web_inspector_show(inspector);
      }
      reply(nlohmann::json(nullptr));
    }
    return true;
  }

 private:
  State& state_;
};

}  // namespace

// The service keeps a reference to `state`, not a copy, so `state` must outlive it.
std::unique_ptr<Service> make_window_service(State& state) {
  return std::make_unique<WindowService>(state);
}

std::unique_ptr<Service> make_webview_service(State& state) {
  return std::make_unique<WebviewService>(state);
}

}  // namespace veloran::shell::gtk
