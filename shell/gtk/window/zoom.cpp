#include "shell/gtk/window/zoom.hpp"

#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/state.hpp"
#include "shell/gtk/window/page_status.hpp"
#include "shell/window/zoom.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kZoomKey = "veloran-page-zoom";

struct GdkEventUnref {
  void operator()(GdkEvent* e) const { gdk_event_unref(e); }
};

// What a view keeps: whom it reports to, and the last scroll event counted. A turn the engine
// hands back unused comes through the view a second time as the same event, and must not count
// twice; holding it keeps its address from being taken by a later event.
struct ViewZoom {
  State* state;
  std::unique_ptr<GdkEvent, GdkEventUnref> counted;
};

ViewZoom* view_zoom(WebKitWebView* view) {
  return static_cast<ViewZoom*>(g_object_get_data(G_OBJECT(view), kZoomKey));
}

bool ctrl_held(GtkEventControllerScroll* controller) {
  return (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller)) &
          GDK_CONTROL_MASK) != 0;
}

// The window label of `view`, and whom to report to; none when the view is no window's.
struct Reporter {
  State* state = nullptr;
  std::string label;
};
std::optional<Reporter> reporter_of(WebKitWebView* view) {
  ViewZoom* z = view_zoom(view);
  if (z == nullptr) return std::nullopt;
  Reporter r{z->state, {}};
  if (r.state->window_of(view, &r.label) == nullptr) return std::nullopt;
  return r;
}

// The runtime's level goes to every view at once, and is said in the window of `view`.
void show(const State& state, WebKitWebView* view, std::optional<double> level) {
  if (!level) return;
  for (const auto& [label, entry] : state.windows) {
    webkit_web_view_set_zoom_level(entry.webview, *level);
  }
  show_zoom_note(view, *level);
}

ScrollUnit unit_of(GtkEventControllerScroll* controller) {
  return gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL
             ? ScrollUnit::Notches
             : ScrollUnit::Pixels;
}

// Before the page: reports each turn once, and hands it on to the page.
gboolean before_page(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  const auto r = reporter_of(view);
  if (!r) return FALSE;
  const bool ctrl = ctrl_held(controller);
  if (ctrl) {
    ViewZoom* z = view_zoom(view);
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    if (event != nullptr && event == z->counted.get()) return FALSE;
    if (event != nullptr) z->counted.reset(gdk_event_ref(event));
  }
  r->state->events->wheel_turned(r->label, ctrl, dy, unit_of(controller));
  return FALSE;
}

// After the page, for a turn the engine did not use (no document answered it).
gboolean unused(GtkEventControllerScroll* controller, double, double, gpointer data) {
  if (!ctrl_held(controller)) return FALSE;
  auto* view = static_cast<WebKitWebView*>(data);
  if (const auto r = reporter_of(view)) {
    show(*r->state, view, r->state->events->wheel_unused(r->label));
  }
  return TRUE;
}

void gesture_ended(GtkEventControllerScroll*, gpointer data) {
  if (const auto r = reporter_of(static_cast<WebKitWebView*>(data))) {
    r->state->events->wheel_ended(r->label);
  }
}

}  // namespace

void add_page_zoom(State& state, GtkWindow* window, WebKitWebView* view, double level) {
  webkit_web_view_set_zoom_level(view, level);
  g_object_set_data_full(
      G_OBJECT(view), kZoomKey, std::make_unique<ViewZoom>(ViewZoom{&state, nullptr}).release(),
      [](gpointer p) { std::default_delete<ViewZoom>{}(static_cast<ViewZoom*>(p)); });

  GtkEventController* counter =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
  g_signal_connect(counter, "scroll", G_CALLBACK(before_page), view);
  g_signal_connect(counter, "scroll-end", G_CALLBACK(gesture_ended), view);
  gtk_widget_add_controller(GTK_WIDGET(view), counter);

  GtkEventController* fallback =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(fallback, GTK_PHASE_BUBBLE);
  g_signal_connect(fallback, "scroll", G_CALLBACK(unused), view);
  gtk_widget_add_controller(GTK_WIDGET(window), fallback);
}

void zoom_page(WebKitWebView* view, ViewCommand command) {
  if (const auto r = reporter_of(view)) {
    show(*r->state, view, r->state->events->zoom_command(r->label, command));
  }
}

void ctrl_wheel_answered(WebKitWebView* view, bool left_alone) {
  if (const auto r = reporter_of(view)) {
    show(*r->state, view, r->state->events->wheel_answered(r->label, left_alone));
  }
}

}  // namespace veloran::shell::gtk
