#pragma once
// How the GTK back end reads its settings file ($XDG_CONFIG_HOME/IDENTIFIER/settings.json) as a
// file of its own: opened without waiting (a pipe in its place has no writer to wait for),
// refused unless it is a regular file (a link is followed to what it names, so a link to a device
// is refused too), and read no further than the limit and one byte. A file that is not there is
// no problem: nothing is kept yet.
#include <cstddef>
#include <optional>
#include <string>

namespace veloran::shell::gtk {

struct SettingsFileText {
  std::optional<std::string> text;  // none: no file, or a problem
  std::string problem;              // why it was not read, empty when it was
};

SettingsFileText read_settings_file(const std::string& path, std::size_t most);

}  // namespace veloran::shell::gtk
