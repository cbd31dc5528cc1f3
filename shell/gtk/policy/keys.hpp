#pragma once
// The shell's plain keys, titles and mouse buttons in GTK's and the Linux desktop's forms: the
// accelerator text GTK parses, the '_' mnemonics of GTK and of the tray's menus, the buttons as
// Linux numbers them, and the shortcut keys the tray's menus (dbusmenu) show.
#include <string>
#include <string_view>
#include <vector>

#include "shell/keys.hpp"

namespace veloran::shell::gtk::policy {

// GTK's accelerator text for `key` ("<Primary><Shift>z", "F11", "<Primary>plus"); <Primary> is
// Ctrl on Linux. Empty for no key, or for a name the shell does not know.
std::string accelerator(const Key& key);

// A stored title (a single '&' marks the mnemonic, "&&" is a literal '&') as GTK and the tray's
// menus mark mnemonics: "&x" becomes "_x", "&&" becomes "&" and a literal '_' is doubled.
std::string underscore_mnemonic(std::string_view stored);

// The mouse's back and forward buttons as Linux numbers them (8 and 9).
MouseButton mouse_button(unsigned number);

// The keys a tray menu (dbusmenu) shows for a GTK accelerator: "<Primary><Shift>s" is
// {"Control", "Shift", "s"}, modifiers in the protocol's order; empty for none.
std::vector<std::string> shortcut_keys(std::string_view accelerator);

}  // namespace veloran::shell::gtk::policy
