#pragma once
// Where the running executable lies, for the files installed beside it.
#include <glib.h>

#include <string>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// The running executable's path, or null when the system does not say.
inline GCharPtr executable_path() { return GCharPtr(g_file_read_link("/proc/self/exe", nullptr)); }

// The folder of the running executable, or an empty text when the system does not say.
inline std::string executable_dir() {
  const GCharPtr exe = executable_path();
  if (exe == nullptr) return {};
  return GCharPtr(g_path_get_dirname(exe.get())).get();
}

// The running executable's file name (each variant's program has its own), or an empty text.
inline std::string executable_name() {
  const GCharPtr exe = executable_path();
  if (exe == nullptr) return {};
  return GCharPtr(g_path_get_basename(exe.get())).get();
}

}  // namespace veloran::shell::gtk
