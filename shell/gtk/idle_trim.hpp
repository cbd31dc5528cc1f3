#pragma once
// Handing the heap's free memory back to the system once the windows have stopped drawing.
#include <gtk/gtk.h>

#include <vector>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// On the software path this process keeps the memory of freed frame buffers in its heap while
// windows draw, so that each frame reuses the last one's pages instead of faulting in fresh ones
// (see settle_software_path). That memory is only worth keeping while frames come. Once no
// window has drawn for `kQuietMs`, the heap's free memory goes back to the system; the next frame
// that needs it takes it again, once.
class IdleTrim {
 public:
  static constexpr guint kQuietMs = 500;

  IdleTrim() = default;
  IdleTrim(const IdleTrim&) = delete;
  IdleTrim& operator=(const IdleTrim&) = delete;
  ~IdleTrim();

  // Follows the frames of `window` from the time it is realized. The returned connection is the
  // window's to keep; the frame clock's own connection ends with the clock or with this object.
  SignalConnection watch(GtkWindow* window);

 private:
  void follow(GdkFrameClock* clock);
  void painted();
  static gboolean on_quiet(gpointer self);

  std::vector<SignalConnection> clocks_;
  gint64 last_paint_us_ = 0;
  guint source_ = 0;
};

}  // namespace veloran::shell::gtk
