/*
 * Keeps one zoom level for the application's pages, applies it to each registered view and stores
 * it in the user's settings file. PageZoom reads the file when it is made; a changed level goes to
 * the views first and then to the file. add_page_zoom registers a view and attaches a ViewZoom to
 * it, through which zoom commands and wheel turns reach the shared level. Wheel steps are counted
 * before the page sees the turn, and applied or dropped once the page, or the window's fallback
 * controller, has settled it.
 */
#include "shell/gtk/page_zoom.hpp"

#include <glib/gstdio.h>

#include <cmath>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/page_status_gtk.hpp"
#include "shell/zoom.hpp"

namespace veloran::shell::gtk {
namespace {

constexpr const char* kZoomKey = "veloran-page-zoom";
// Levels closer than this count as equal, so rounding does not cause another write of the file.
constexpr double kSameLevel = 1e-6;

std::string settings_path(std::string_view identifier) {
  const std::string id(identifier);
  const GCharPtr path(
      g_build_filename(g_get_user_config_dir(), id.c_str(), "settings.json", nullptr));
  return path.get();
}

// The file's text, or why there is none to use; a file that is not there is no problem.
ParsedSettings read_settings(const std::string& path) {
  // Checked before reading, so that an oversized file is never loaded. A failed stat falls through
  // to the read below, which reports the reason.
  GStatBuf st;
  if (g_stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) > kSettingsMaxBytes) {
    return {{}, "larger than " + std::to_string(kSettingsMaxBytes / 1024) + " KiB"};
  }
  char* text = nullptr;
  gsize length = 0;
  GErrorOut error;
  if (!g_file_get_contents(path.c_str(), &text, &length, error.out())) {
    if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return {};
    return {{}, "cannot be read: " + error.message()};
  }
  const GCharPtr owned(text);
  return parse_settings(std::string_view(text, length));
}

// What a view keeps: the application's zoom, and the Ctrl+wheel steps its page has not answered.
struct ViewZoom {
  // Shared by the views, so the PageZoom lives at least as long as any view that has it attached.
  std::shared_ptr<PageZoom> zoom;
  WheelZoom wheel;
  // Signed: above zero zooms in, below zero zooms out, and opposite steps cancel.
  int pending = 0;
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
  // Cleared before the decision, so steps the page used itself are dropped and not added to a
  // later turn. With -3 pending and `zoom` true, three ZoomOut steps are taken from the view's
  // present level.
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
  // Scrolling without Ctrl starts the wheel count afresh, but leaves `pending` for the page's
  // answer still to come.
  if (!ctrl_held(controller)) {
    z->wheel.reset();
    return FALSE;
  }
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
  // The turn has been used as zoom, so nothing further scrolls with it.
  return TRUE;
}

}  // namespace

PageZoom::PageZoom(std::string_view identifier) : path_(settings_path(identifier)) {
  ParsedSettings read = read_settings(path_);
  if (!read.problem.empty()) g_warning("%s", settings_warning(path_, read.problem).c_str());
  file_ = std::move(read.file);
}

// The weak pointers refer to slots inside `views_`. Left registered, they would have GObject write
// into freed memory when a view dies later. Null slots belong to views already gone and need
// nothing.
PageZoom::~PageZoom() {
  for (WebKitWebView*& view : views_) {
    if (view != nullptr)
      g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
  }
}

void PageZoom::set_level(double level) {
  if (std::abs(level - file_.settings.zoom) < kSameLevel) return;
  file_.settings.zoom = level;
  // GObject has set the slots of destroyed views to null; they must go before the loop uses the
  // pointers.
  views_.remove(nullptr);
  for (WebKitWebView* view : views_) webkit_web_view_set_zoom_level(view, level);
  save();
}

// A failure only logs a warning: the new level stays in effect for this run.
void PageZoom::save() const {
  const GCharPtr folder(g_path_get_dirname(path_.c_str()));
  GErrorOut error;
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    g_warning("settings file %s not written: cannot make its folder: %s", path_.c_str(),
              g_strerror(errno));
    return;
  }
  const std::string text = settings_text(file_);
  // Written so that a crash leaves either the old settings or the new, not a half-written file.
  if (!g_file_set_contents_full(path_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                   G_FILE_SET_CONTENTS_DURABLE),
                                0644, error.out())) {
    g_warning("settings file %s not written: %s", path_.c_str(), error.message().c_str());
  }
}

void add_page_zoom(GtkWindow* window, WebKitWebView* view, const std::shared_ptr<PageZoom>& zoom) {
  webkit_web_view_set_zoom_level(view, zoom->level());
  // The weak pointer keeps the address of this slot, so `views_` must be a container whose
  // elements do not move when others are added or removed.
  WebKitWebView*& slot = zoom->views_.emplace_back(view);
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&slot));
  // The view owns its ViewZoom: when the view is finalized, the ViewZoom is deleted and its share
  // of `zoom` released.
  g_object_set_data_full(
      G_OBJECT(view), kZoomKey, std::make_unique<ViewZoom>(ViewZoom{zoom, {}, 0}).release(),
      [](gpointer p) { std::default_delete<ViewZoom>{}(static_cast<ViewZoom*>(p)); });

  GtkEventController* counter =
      gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  // Capture on the view sees a turn before the page does; the fallback below bubbles on the window
  // and sees only what the view did not consume.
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
  // Steps from this view's own level; set_level then brings the other views to the result.
  const double level = zoom_after(command, webkit_web_view_get_zoom_level(view));
  z->zoom->set_level(level);
  // Said even when the level stays (at the largest or smallest step), as browsers do.
  show_zoom_note(view, level);
}

void ctrl_wheel_answered(WebKitWebView* view, bool left_alone) { take_pending(view, left_alone); }

}  // namespace veloran::shell::gtk
