#include "shell/gtk/window/zoom.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <utility>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/window/page_status.hpp"
#include "shell/window/zoom.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kZoomKey = "veloran-page-zoom";
constexpr double kSameLevel = 1e-6;

std::string settings_path(std::string_view identifier) {
  const std::string id(identifier);
  const GCharPtr path(
      g_build_filename(g_get_user_config_dir(), id.c_str(), "settings.json", nullptr));
  return path.get();
}

struct GdkEventUnref {
  void operator()(GdkEvent* e) const { gdk_event_unref(e); }
};

// What a view keeps: the application's zoom, the Ctrl+wheel steps its page has not answered,
// and the last scroll event counted. A turn the engine hands back unused comes through the view
// a second time as the same event, and must not count twice; holding it keeps its address from
// being taken by a later event.
struct ViewZoom {
  std::shared_ptr<PageZoom> zoom;
  WheelZoom wheel;
  int pending = 0;
  std::unique_ptr<GdkEvent, GdkEventUnref> counted;
};

ViewZoom* view_zoom(WebKitWebView* view) {
  return static_cast<ViewZoom*>(g_object_get_data(G_OBJECT(view), kZoomKey));
}

bool ctrl_held(GtkEventControllerScroll* controller) {
  return (gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller)) &
          GDK_CONTROL_MASK) != 0;
}

// The steps go to the view at once, and to the file once.
void take_pending(WebKitWebView* view, bool zoom) {
  ViewZoom* z = view_zoom(view);
  if (z == nullptr) return;
  const int steps = z->pending;
  z->pending = 0;
  if (!zoom || steps == 0) return;
  double level = webkit_web_view_get_zoom_level(view);
  for (int i = 0; i < std::abs(steps); ++i) {
    level = zoom_after(steps > 0 ? ViewCommand::ZoomIn : ViewCommand::ZoomOut, level);
  }
  z->zoom->set_level(level);
  show_zoom_note(view, level);
}

// Before the page: counts the steps of a Ctrl+wheel turn, and hands the turn on to the page.
gboolean before_page(GtkEventControllerScroll* controller, double, double dy, gpointer data) {
  auto* view = static_cast<WebKitWebView*>(data);
  ViewZoom* z = view_zoom(view);
  if (z == nullptr) return FALSE;
  if (!ctrl_held(controller)) {
    z->wheel.reset();
    return FALSE;
  }
  GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  if (event != nullptr && event == z->counted.get()) return FALSE;
  if (event != nullptr) z->counted.reset(gdk_event_ref(event));
  const ScrollUnit unit = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL
                              ? ScrollUnit::Notches
                              : ScrollUnit::Pixels;
  z->pending += z->wheel.steps(dy, unit);
  return FALSE;
}

// After the page, for a turn the engine did not use (no document answered it).
gboolean unused(GtkEventControllerScroll* controller, double, double, gpointer data) {
  if (!ctrl_held(controller)) return FALSE;
  take_pending(static_cast<WebKitWebView*>(data), true);
  return TRUE;
}

void flush_on_shutdown(GApplication*, gpointer zoom) { static_cast<PageZoom*>(zoom)->flush(); }

}  // namespace

PageZoom::PageZoom(std::string_view identifier, GApplication* app)
    : path_(settings_path(identifier)) {
  ParsedSettings read = read_settings(path_);
  if (!read.problem.empty()) g_warning("%s", settings_warning(path_, read.problem).c_str());
  file_ = std::move(read.file);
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
  if (std::abs(level - file_.settings.zoom) < kSameLevel) return;
  file_.settings.zoom = level;
  views_.remove(nullptr);
  for (WebKitWebView* view : views_) webkit_web_view_set_zoom_level(view, level);
  const auto now = SettingsWrites::Clock::now();
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(writes_.changed(now) - now);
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
  if (writes_.take()) save();
}

void PageZoom::save() const {
  const GCharPtr folder(g_path_get_dirname(path_.c_str()));
  GErrorOut error;
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    g_warning("settings file %s not written: cannot make its folder: %s", path_.c_str(),
              g_strerror(errno));
    return;
  }
  const std::string text = settings_text(file_);
  if (!g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0644, error.out())) {
    g_warning("settings file %s not written: %s", path_.c_str(), error.message().c_str());
    return;
  }
  if (build::kTestBuild) g_printerr("zoom written: %g\n", file_.settings.zoom);
}

void add_page_zoom(GtkWindow* window, WebKitWebView* view, const std::shared_ptr<PageZoom>& zoom) {
  webkit_web_view_set_zoom_level(view, zoom->level());
  WebKitWebView*& slot = zoom->views_.emplace_back(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&slot));
  g_object_set_data_full(
      G_OBJECT(view), kZoomKey,
      std::make_unique<ViewZoom>(ViewZoom{zoom, {}, 0, nullptr}).release(),
      [](gpointer p) { std::default_delete<ViewZoom>{}(static_cast<ViewZoom*>(p)); });

  GtkEventController* counter =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(counter, GTK_PHASE_CAPTURE);
  g_signal_connect(counter, "scroll", G_CALLBACK(before_page), view);
  g_signal_connect(counter, "scroll-end", G_CALLBACK(+[](GtkEventControllerScroll*, gpointer data) {
                     if (ViewZoom* z = view_zoom(static_cast<WebKitWebView*>(data)))
                       z->wheel.reset();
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

void ctrl_wheel_answered(WebKitWebView* view, bool left_alone) { take_pending(view, left_alone); }

}  // namespace veloran::shell::gtk
