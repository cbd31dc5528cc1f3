#include "shell/gtk/window/zoom.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/window/page_status.hpp"
#include "shell/window/zoom.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kZoomKey = "veloran-page-zoom";

struct GdkEventUnref {
  void operator()(GdkEvent* e) const { gdk_event_unref(e); }
};

// What a view keeps: the application's zoom, its Ctrl+wheel turns, and the last scroll event
// counted. A turn the engine hands back unused comes through the view a second time as the same
// event, and must not count twice; holding it keeps its address from being taken by a later
// event.
struct ViewZoom {
  std::shared_ptr<PageZoom> zoom;
  PageFirstWheel wheel;
  std::unique_ptr<GdkEvent, GdkEventUnref> counted;
};

ViewZoom* view_zoom(WebKitWebView* view) {
  return static_cast<ViewZoom*>(g_object_get_data(G_OBJECT(view), kZoomKey));
}

bool ctrl_held(GtkEventControllerScroll* controller) {
  return (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller)) &
          GDK_CONTROL_MASK) != 0;
}

// The steps go to the view at once, and to the store once.
void zoom_by(WebKitWebView* view, ViewZoom* z, int steps) {
  if (steps == 0) return;
  const double level = zoom_after_steps(steps, webkit_web_view_get_zoom_level(view));
  z->zoom->set_level(level);
  show_zoom_note(view, level);
}

// Before the page: counts the steps of a Ctrl+wheel turn, and hands the turn on to the page.
gboolean before_page(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  ViewZoom* z = view_zoom(view);
  if (z == nullptr) return FALSE;
  if (!ctrl_held(controller)) {
    z->wheel.turned(false, dy, ScrollUnit::Notches);
    return FALSE;
  }
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (event != nullptr && event == z->counted.get()) return FALSE;
  if (event != nullptr) z->counted.reset(gdk_event_ref(event));
  const ScrollUnit unit = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL
                              ? ScrollUnit::Notches
                              : ScrollUnit::Pixels;
  z->wheel.turned(true, dy, unit);
  return FALSE;
}

// After the page, for a turn the engine did not use (no document answered it).
gboolean unused(GtkEventControllerScroll* controller, double, double, gpointer data) {
  if (!ctrl_held(controller)) return FALSE;
  auto* view = static_cast<WebKitWebView*>(data);
  if (ViewZoom* z = view_zoom(view)) zoom_by(view, z, z->wheel.unused());
  return TRUE;
}

void flush_on_shutdown(GApplication*, gpointer zoom) { static_cast<PageZoom*>(zoom)->flush(); }

}  // namespace

PageZoom::PageZoom(std::unique_ptr<SettingsStore> store, GApplication* app)
    : kept_(std::move(store),
            {.warning = [](const std::string& line) { g_warning("%s", line.c_str()); },
             .written =
                 [](const std::string& line) {
                   if (build::kTestBuild) g_printerr("%s\n", line.c_str());
                 }}) {
  shutdown_ = connect(app, "shutdown", flush_on_shutdown, this);
}

PageZoom::~PageZoom() {
  flush();
  for (WebKitWebView*& view : views_) {
    if (view != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
}

void PageZoom::set_level(double level) {
  const auto now = SettingsWrites::Clock::now();
  const auto due = kept_.set_zoom(level, now);
  if (!due) return;
  views_.remove(nullptr);
  for (WebKitWebView* view : views_) webkit_web_view_set_zoom_level(view, level);
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - now);
  if (timer_ != 0) g_source_remove(timer_);
  timer_ =
      g_timeout_add(static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)), write_due, this);
}

gboolean PageZoom::write_due(gpointer self) {
  auto* zoom = static_cast<PageZoom*>(self);
  zoom->timer_ = 0;
  zoom->flush();
  return G_SOURCE_REMOVE;
}

void PageZoom::flush() {
  if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
  kept_.flush();
}

void add_page_zoom(GtkWindow* window, WebKitWebView* view, const std::shared_ptr<PageZoom>& zoom) {
  webkit_web_view_set_zoom_level(view, zoom->level());
  WebKitWebView*& slot = zoom->views_.emplace_back(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&slot));
  g_object_set_data_full(
      G_OBJECT(view), kZoomKey, std::make_unique<ViewZoom>(ViewZoom{zoom, {}, nullptr}).release(),
      [](gpointer p) { std::default_delete<ViewZoom>{}(static_cast<ViewZoom*>(p)); });

  GtkEventController* counter =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
  g_signal_connect(counter, "scroll", G_CALLBACK(before_page), view);
  g_signal_connect(counter, "scroll-end", G_CALLBACK(+[](GtkEventControllerScroll*, gpointer data) {
                     if (ViewZoom* z = view_zoom(static_cast<WebKitWebView*>(data)))
                       z->wheel.ended();
                   }),
                   view);
  gtk_widget_add_controller(GTK_WIDGET(view), counter);

  GtkEventController* fallback =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(fallback, GTK_PHASE_BUBBLE);
  g_signal_connect(fallback, "scroll", G_CALLBACK(unused), view);
  gtk_widget_add_controller(GTK_WIDGET(window), fallback);
}

void zoom_page(WebKitWebView* view, ViewCommand command) {
  ViewZoom* z = view_zoom(view);
  if (z == nullptr) return;
  const double level = zoom_after(command, webkit_web_view_get_zoom_level(view));
  z->zoom->set_level(level);
  // Said even when the level stays (at the largest or smallest step), as browsers do.
  show_zoom_note(view, level);
}

void ctrl_wheel_answered(WebKitWebView* view, bool left_alone) {
  if (ViewZoom* z = view_zoom(view)) zoom_by(view, z, z->wheel.answered(left_alone));
}

}  // namespace veloran::shell::gtk
