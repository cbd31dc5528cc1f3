#pragma once
// Whether a window's page can be seen, and the engine told so: while the window is covered by
// other windows, minimised, on another workspace or the screen is blanked, its web view goes off
// the screen, so that the engine marks the page hidden (document.visibilityState "hidden") and
// stops drawing it; when any of it shows again the web view comes back and draws at once.
//
// On X11 the occlusion tracker over the window manager's facts tells; on Wayland the compositor
// does, through the toplevel's suspended state (GTK 4.12 and later), or before GTK 4.12 by holding
// back the frame callbacks of a window it does not show (policy::FrameSight).
#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "shell/gtk/gobject.hpp"
#include "shell/gtk/policy/frame_sight.hpp"

namespace veloran::shell::gtk {

class HeapSight;
class X11Occlusion;

class PageSight {
 public:
  // Follows `window` from the time it is mapped; `content` is the content bin holding its view.
  // Whether it can be seen goes to `heap` too (none: nowhere), which outlives this.
  PageSight(GtkWindow* window, GtkWidget* content, HeapSight* heap);
  PageSight(const PageSight&) = delete;
  PageSight& operator=(const PageSight&) = delete;
  ~PageSight();

 private:
  void start();
  void update();
  std::uint64_t id() const;  // the window's, to the heap's pace
  // The frame clock's word, where the compositor gives no other (Wayland before GTK 4.12).
  void follow_frames(GdkSurface* surface);
  void frames_due();
  void arm_frames_timer();

  GtkWindow* window_;
  GtkWidget* content_;
  HeapSight* heap_;
  bool shown_ = true;       // what the view was last told
  bool covered_ = false;    // the X11 tracker's judgement
  bool suspended_ = false;  // the toplevel's state
  bool started_ = false;
  bool shown_once_ = false;  // X has had the window mapped
  policy::FrameSight frames_;
  GObjectPtr<GdkFrameClock> clock_;  // the surface's, while frames_ follows it
  bool painted_ = false;             // the frame clock's tick under way painted
  gint64 awaited_frame_ = 0;         // the frame counter of the last frame painted
  guint frames_timer_ = 0;
  std::unique_ptr<X11Occlusion> x11_;
  std::vector<SignalConnection> signals_;
};

}  // namespace veloran::shell::gtk
