#pragma once
// Keys as plain values: the modifiers held and the key's name, free of any toolkit's syntax. Each
// back end turns a key into its own form (the GTK back end: shell/gtk/policy/keys.hpp), and the
// shell's key tables have a row per desktop (the view keys, the menu's traits).
#include <initializer_list>
#include <string>

namespace veloran::shell {

// The desktops the key tables have a row for. Linux is the GTK back end's; macOS the row a
// back end there takes.
enum class Desktop { Linux, MacOS };

// Primary is the desktop's command modifier: Ctrl on Linux, Cmd on macOS. Control is the Ctrl
// key on both; Super is the key with the logo (Cmd on macOS, where Primary names it already).
enum class Modifier : unsigned { Primary = 1, Control = 2, Shift = 4, Alt = 8, Super = 16 };

class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(std::initializer_list<Modifier> held) {
    for (const Modifier m : held) bits_ |= static_cast<unsigned>(m);
  }
  constexpr bool has(Modifier m) const { return (bits_ & static_cast<unsigned>(m)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr void add(Modifier m) { bits_ |= static_cast<unsigned>(m); }
  friend constexpr bool operator==(Modifiers, Modifiers) = default;

 private:
  unsigned bits_ = 0;
};

// A key with its modifiers. `name` is one of:
// - a lowercase letter or a digit ("f", "0"), or one of , . / ; ' [ ] \ ` = - + as itself;
// - F1 to F24, Enter, Escape, Tab, Space, Backspace, Delete, Insert, Home, End, PageUp,
//   PageDown, Up, Down, Left, Right;
// - Back and Forward (the keyboard's own navigation keys), Keypad+, Keypad- and Keypad0.
// An empty name is no key.
struct Key {
  Modifiers modifiers;
  std::string name;

  bool empty() const { return name.empty(); }
  friend bool operator==(const Key&, const Key&) = default;
};

// The mouse's buttons the shell gives a meaning: back and forward. The back end maps its
// toolkit's buttons onto these.
enum class MouseButton { Other, Back, Forward };

}  // namespace veloran::shell
