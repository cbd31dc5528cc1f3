/*
 * Gives freed heap memory back to the system once the watched windows have stopped painting for a
 * while. Every paint stamps the time, and a single GLib timeout compares that stamp with the
 * clock, then either waits again or trims.
 */
#include "shell/gtk/idle_trim.hpp"

#include <malloc.h>

#include <algorithm>

#include "veloran/build_config.hpp"

namespace veloran::shell::gtk {

IdleTrim::~IdleTrim() {
  // The timeout holds a plain pointer to this object, so it must not fire later.
  if (source_ != 0) g_source_remove(source_);
}

SignalConnection IdleTrim::watch(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  // A window already realized has sent its signal, so its clock is followed now; realizing it
  // again may bring a new clock.
  if (gtk_widget_get_realized(widget)) follow(gtk_widget_get_frame_clock(widget));
  return connect(
      widget, "realize",
      +[](GtkWidget* w, gpointer self) {
        static_cast<IdleTrim*>(self)->follow(gtk_widget_get_frame_clock(w));
      },
      this);
}

void IdleTrim::follow(GdkFrameClock* clock) {
  if (clock == nullptr) return;
  std::erase_if(clocks_, [](const SignalConnection& c) { return !c.connected(); });
  clocks_.push_back(connect(
      clock, "after-paint",
      +[](GdkFrameClock*, gpointer self) { static_cast<IdleTrim*>(self)->painted(); }, this));
}

// One timeout per quiet spell, not one per frame: when it fires early it waits out the rest.
void IdleTrim::painted() {
  last_paint_us_ = g_get_monotonic_time();
  if (source_ == 0) source_ = g_timeout_add(kQuietMs, on_quiet, this);
}

gboolean IdleTrim::on_quiet(gpointer data) {
  auto* self = static_cast<IdleTrim*>(data);
  const gint64 quiet_for_ms = (g_get_monotonic_time() - self->last_paint_us_) / 1000;
  if (quiet_for_ms < kQuietMs) {
    // Fired 300 ms after the last paint, it waits kQuietMs - 300 more, and at least 1 ms.
    const auto rest = static_cast<guint>(std::max<gint64>(1, kQuietMs - quiet_for_ms));
    self->source_ = g_timeout_add(rest, on_quiet, self);
    return G_SOURCE_REMOVE;
  }
  self->source_ = 0;
  malloc_trim(0);
  if (build::kTestBuild) g_printerr("heap trimmed\n");
  return G_SOURCE_REMOVE;
}

}  // namespace veloran::shell::gtk
