#pragma once
// Where the running executable lies, for the files installed beside it.
#include <glib.h>

#include <string>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// The folder of the running executable, or an empty text when the system does not say.
inline std::string executable_dir() {
  const GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (exe == nullptr) return {};
  return GCharPtr(g_path_get_dirname(exe.get())).get();
}

}  // namespace veloran::shell::gtk
