/*
 * Reads a settings file whole into a string and turns each failure into a short message, except a
 * missing file, which gives neither text nor problem.
 */
#include "shell/gtk/policy/settings_file.hpp"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "core/beneath.hpp"

namespace veloran::shell::gtk {

SettingsFileText read_settings_file(const std::string& path, std::size_t most) {
  const beneath::Fd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file) {
    // Copied at once, since later library calls may overwrite errno.
    const int error = errno;
    if (error == ENOENT) return {};
    return {std::nullopt, std::string("cannot be read: ") + std::strerror(error)};
  }
  const auto bytes = beneath::read_regular(file, most);
  if (!bytes) {
    switch (bytes.error()) {
      case beneath::Failure::not_file:
        return {std::nullopt, "not a regular file"};
      case beneath::Failure::too_large:
        // The division drops any remainder: a limit of 65536 bytes reads as 64 KiB.
        return {std::nullopt, "larger than " + std::to_string(most / 1024) + " KiB"};
      case beneath::Failure::changed:
        return {std::nullopt, "it changed while it was read"};
      default:
        return {std::nullopt, "cannot be read"};
    }
  }
  return {std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()), {}};
}

}  // namespace veloran::shell::gtk
