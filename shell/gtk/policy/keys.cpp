/*
 * Translates the shell's keys, menu mnemonics and mouse buttons to and from the forms GTK uses,
 * with fixed tables and single passes over the text. accelerator builds a text such as <Primary>s
 * from a Key, and shortcut_keys takes such a text apart into key names. No state is kept between
 * calls, and an input that cannot be translated gives an empty result or Other.
 */
#include "shell/gtk/policy/keys.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <utility>

namespace veloran::shell::gtk::policy {
namespace {

// GDK's name for a key of the shell's names, or null for a name it does not know.
std::optional<std::string> gdk_key_name(const std::string& name) {
  if (name.size() == 1) {
    const auto c = static_cast<unsigned char>(name[0]);
    // Lower-case letters and digits name themselves in GDK; an upper-case letter falls through to
    // no name.
    if (std::islower(c) || std::isdigit(c)) return name;
    static const std::pair<char, const char*> kPunctuation[] = {
        {',', "comma"},       {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
        {'`', "grave"},       {'=', "equal"},       {'-', "minus"},        {'+', "plus"},
    };
    for (const auto& [p, gdk] : kPunctuation) {
      if (name[0] == p) return std::string(gdk);
    }
    return std::nullopt;
  }
  // The digit test keeps names such as Forward away from std::stoi, which would throw on them. F05
  // is refused for its leading zero, and F25 for its range.
  if (name.size() >= 2 && name[0] == 'F' && name[1] != '0' &&
      std::all_of(name.begin() + 1, name.end(), [](char c) { return std::isdigit(c) != 0; })) {
    const int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return name;
    return std::nullopt;
  }
  static const std::pair<const char*, const char*> kNamed[] = {
      {"Enter", "Return"},        {"Escape", "Escape"},       {"Tab", "Tab"},
      {"Space", "space"},         {"Backspace", "BackSpace"}, {"Delete", "Delete"},
      {"Insert", "Insert"},       {"Home", "Home"},           {"End", "End"},
      {"PageUp", "Page_Up"},      {"PageDown", "Page_Down"},  {"Up", "Up"},
      {"Down", "Down"},           {"Left", "Left"},           {"Right", "Right"},
      {"Back", "Back"},           {"Forward", "Forward"},     {"Keypad+", "KP_Add"},
      {"Keypad-", "KP_Subtract"}, {"Keypad0", "KP_0"},
  };
  for (const auto& [shell_name, gdk] : kNamed) {
    if (name == shell_name) return std::string(gdk);
  }
  return std::nullopt;
}

}  // namespace

std::string accelerator(const Key& key) {
  const auto name = gdk_key_name(key.name);
  if (!name) return {};
  static const std::pair<Modifier, const char*> kModifiers[] = {
      {Modifier::Primary, "<Primary>"}, {Modifier::Control, "<Control>"},
      {Modifier::Shift, "<Shift>"},     {Modifier::Alt, "<Alt>"},
      {Modifier::Super, "<Super>"},
  };
  std::string out;
  // The table fixes the order of the output: Shift and Primary with s give <Primary><Shift>s.
  for (const auto& [m, text] : kModifiers) {
    if (key.modifiers.has(m)) out += text;
  }
  return out + *name;
}

std::string underscore_mnemonic(std::string_view stored) {
  std::string out;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (c == '&') {
      // A doubled ampersand is a literal one, and the extra step skips its second half. A && B&x_1
      // becomes A & B_x__1: the underscore is doubled because GTK would take a single one for a
      // mnemonic.
      if (i + 1 < stored.size() && stored[i + 1] == '&') {
        out.push_back('&');
        ++i;
      } else {
        out.push_back('_');
      }
    } else if (c == '_') {
      out += "__";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

MouseButton mouse_button(unsigned number) {
  if (number == 8) return MouseButton::Back;
  if (number == 9) return MouseButton::Forward;
  return MouseButton::Other;
}

std::vector<std::string> shortcut_keys(std::string_view accelerator) {
  static const std::pair<std::string_view, const char*> kModifiers[] = {
      {"<Primary>", "Control"}, {"<Control>", "Control"}, {"<Ctrl>", "Control"},
      {"<Alt>", "Alt"},         {"<Shift>", "Shift"},     {"<Super>", "Super"},
  };
  // A set, since several spellings share one key: <Primary><Control>s holds Control once. The
  // views point at string literals, which outlive it.
  std::set<std::string_view> held;
  while (accelerator.starts_with('<')) {
    const std::size_t end = accelerator.find('>');
    if (end == std::string_view::npos) return {};
    // A modifier the table does not list is dropped and the rest is still read.
    for (const auto& [name, key] : kModifiers) {
      if (accelerator.substr(0, end + 1) == name) held.insert(key);
    }
    accelerator.remove_prefix(end + 1);
  }
  if (accelerator.empty()) return {};
  std::vector<std::string> out;
  // Modifiers come out in this order whatever the text had: <Shift><Ctrl>Page_Up gives Control,
  // Shift, Page_Up. The key itself keeps its GDK name.
  for (const char* key : {"Control", "Alt", "Shift", "Super"}) {
    if (held.count(key) != 0) out.emplace_back(key);
  }
  out.emplace_back(accelerator);
  return out;
}

}  // namespace veloran::shell::gtk::policy
