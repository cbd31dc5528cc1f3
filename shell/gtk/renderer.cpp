#include "shell/gtk/renderer.hpp"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <unistd.h>

namespace veloran::shell::gtk {
namespace {

bool has_render_node() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (dir == nullptr) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir)) {
    if (g_str_has_prefix(name, "renderD")) {
      gchar* path = g_build_filename("/dev/dri", name, nullptr);
      found = g_access(path, R_OK | W_OK) == 0;
      g_free(path);
      if (found) break;
    }
  }
  g_dir_close(dir);
  return found;
}

// GDK probes GLX and EGL when it opens the display, to pick a visual for GL drawing. With the
// cairo renderer nothing in the UI uses GL, and over software GL that probe alone costs some
// 100 ms of start-up. GTK 4.16 calls the switch GDK_DISABLE=gl, earlier versions
// GDK_DEBUG=gl-disable; a value the user set stays as it is.
void skip_gl_probe() {
  const bool named_disable = gtk_get_major_version() > 4 ||
                             (gtk_get_major_version() == 4 && gtk_get_minor_version() >= 16);
  if (named_disable) {
    g_setenv("GDK_DISABLE", "gl", FALSE);
  } else {
    g_setenv("GDK_DEBUG", "gl-disable", FALSE);
  }
}

bool decide() {
  if (has_render_node()) return true;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  skip_gl_probe();
  return false;
}

}  // namespace

bool choose_renderer() {
  static const bool hardware = decide();
  return hardware;
}

bool hardware_rendering() { return choose_renderer(); }

}  // namespace veloran::shell::gtk
