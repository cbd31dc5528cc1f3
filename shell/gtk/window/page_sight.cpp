#include "shell/gtk/window/page_sight.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "shell/gtk/content_bin.hpp"
#include "shell/gtk/heap_sight.hpp"
#include "shell/gtk/x11.hpp"
#include "veloran/build_config.hpp"

#ifdef GDK_WINDOWING_X11
#include "shell/gtk/window/occlusion_x11.hpp"
#endif

namespace veloran::shell::gtk {
namespace {

#ifdef GDK_WINDOWING_X11
const char* sight_name(policy::Sight s) {
  switch (s) {
    case policy::Sight::seen:
      return "seen";
    case policy::Sight::minimised:
      return "minimised";
    case policy::Sight::unmapped:
      return "unmapped";
    case policy::Sight::other_desktop:
      return "on another workspace";
    case policy::Sight::screen_saver:
      return "screen saver";
    case policy::Sight::off_screen:
      return "off the screen";
    case policy::Sight::covered:
      return "covered";
  }
  return "?";
}
#endif

#if !GTK_CHECK_VERSION(4, 12, 0)
bool on_x11(GdkSurface* surface) {
#ifdef GDK_WINDOWING_X11
  return x11::surface_of(surface).has_value();
#else
  return false;
#endif
}
#endif

}  // namespace

PageSight::PageSight(GtkWindow* window, GtkWidget* content, HeapSight* heap)
    : window_(window), content_(content), heap_(heap) {
  if (heap_ != nullptr) heap_->sight(id(), shown_);
  signals_.push_back(connect(
      window, "map", +[](GtkWidget*, gpointer self) { static_cast<PageSight*>(self)->start(); },
      this));
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) start();
}

PageSight::~PageSight() {
  if (frames_timer_ != 0) g_source_remove(frames_timer_);
  if (heap_ != nullptr) heap_->gone(id());
}

std::uint64_t PageSight::id() const { return reinterpret_cast<std::uintptr_t>(this); }

void PageSight::start() {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (surface == nullptr || started_) return;
  started_ = true;
#if GTK_CHECK_VERSION(4, 12, 0)
  // The compositor's word that the window cannot be seen (GNOME's mutter and KWin send it;
  // GTK's X11 back end sets it with the minimised state).
  signals_.push_back(connect(
      surface, "notify::state",
      +[](GdkToplevel* toplevel, GParamSpec*, gpointer data) {
        auto* self = static_cast<PageSight*>(data);
        self->suspended_ = (gdk_toplevel_get_state(toplevel) & GDK_TOPLEVEL_STATE_SUSPENDED) != 0;
        self->update();
      },
      this));
#endif
#ifdef GDK_WINDOWING_X11
  if (const auto x = x11::surface_of(surface)) {
    x11_ = X11Occlusion::start(DisplayString(x->display), x->window, [this](policy::Sight s) {
      if (build::kTestBuild) g_printerr("window sight: %s\n", sight_name(s));
      // Between GTK's mapping the window and the window manager's showing it, X has it unmapped
      // for a moment: that is no reason to take the view off (it would only move the focus).
      if (s != policy::Sight::unmapped) shown_once_ = true;
      covered_ = s != policy::Sight::seen && shown_once_;
      update();
    });
  }
#endif
#if !GTK_CHECK_VERSION(4, 12, 0)
  // Under X11 the tracker decides.
  if (!on_x11(surface)) follow_frames(surface);
#endif
}

void PageSight::follow_frames(GdkSurface* surface) {
  clock_ = retain(gdk_surface_get_frame_clock(surface));
  if (!clock_) return;
  signals_.push_back(connect(
      clock_.get(), "paint",
      +[](GdkFrameClock*, gpointer self) { static_cast<PageSight*>(self)->painted_ = true; },
      this));
  // After GDK's own handler, which has handed the frame over and asked for its callback.
  signals_.push_back(connect(
      clock_.get(), "after-paint",
      +[](GdkFrameClock* clock, gpointer data) {
        auto* self = static_cast<PageSight*>(data);
        const bool was_hidden = self->frames_.hidden();
        self->frames_.ticked(policy::FrameSight::Clock::now(),
                             std::exchange(self->painted_, false));
        self->awaited_frame_ = gdk_frame_clock_get_frame_counter(clock);
        if (was_hidden) {
          if (build::kTestBuild) g_printerr("window sight: frames again\n");
          self->update();
        }
        self->arm_frames_timer();
      },
      this));
}

void PageSight::arm_frames_timer() {
  if (frames_timer_ != 0) return;
  const auto due = frames_.due();
  if (!due) return;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      *due - policy::FrameSight::Clock::now());
  frames_timer_ = g_timeout_add(
      static_cast<guint>(std::max<std::int64_t>(wait.count(), 0)) + 1,
      +[](gpointer self) {
        static_cast<PageSight*>(self)->frames_due();
        return G_SOURCE_REMOVE;
      },
      this);
}

void PageSight::frames_due() {
  frames_timer_ = 0;
  // The compositor answered the last frame (it showed it), though no tick followed: nothing
  // has been drawn since.
  GdkFrameTimings* timings = gdk_frame_clock_get_timings(clock_.get(), awaited_frame_);
  if (timings != nullptr && gdk_frame_timings_get_complete(timings)) {
    frames_.answered();
  } else if (frames_.check(policy::FrameSight::Clock::now())) {
    if (build::kTestBuild) g_printerr("window sight: no frames\n");
    update();
    return;
  }
  arm_frames_timer();
}

void PageSight::update() {
  const bool shown = !covered_ && !suspended_ && !frames_.hidden();
  content_bin_set_child_shown(content_, shown);
  if (shown != shown_ && heap_ != nullptr) heap_->sight(id(), shown);
  shown_ = shown;
}

}  // namespace veloran::shell::gtk
