#include "shell/gtk/renderer.hpp"

#include <glib.h>
#include <glib/gstdio.h>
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

bool decide() {
  if (has_render_node()) return true;
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  return false;
}

}  // namespace

bool choose_renderer() {
  static const bool hardware = decide();
  return hardware;
}

bool hardware_rendering() { return choose_renderer(); }

}  // namespace veloran::shell::gtk
