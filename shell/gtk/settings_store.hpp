#pragma once
// The GTK back end's settings store: the file $XDG_CONFIG_HOME/IDENTIFIER/settings.json, read as
// a file of its own (shell/gtk/policy/settings_file.hpp) and written as a new file renamed over
// the old one, so that a reader never sees half of it.
#include <memory>
#include <string_view>

#include "shell/window/settings.hpp"

namespace veloran::shell::gtk {

std::unique_ptr<SettingsStore> make_settings_store(std::string_view identifier);

}  // namespace veloran::shell::gtk
