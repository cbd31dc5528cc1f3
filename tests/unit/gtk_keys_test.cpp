// The GTK back end's forms of the shell's plain keys and titles, and each desktop's menu row.
#include "shell/gtk/policy/keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/menu.hpp"

namespace veloran::shell::gtk::policy {
namespace {

// accelerator() turns a shell Key into the text GTK uses for it, or into an empty string when the
// key has no such form. shortcut_keys() goes the other way and takes such a text apart into the
// names a tray menu shows. Besides their tables, the keys of default_menu() are run through
// accelerator() for both desktops, so a menu key without a GTK form fails here.
TEST(GtkKeys, EveryKeyNameInGtksForm) {
  const struct {
    Key key;
    const char* gtk;
  } cases[] = {
      {{{Modifier::Primary}, "s"}, "<Primary>s"},
      {{{Modifier::Shift, Modifier::Primary}, "z"}, "<Primary><Shift>z"},
      {{{Modifier::Primary, Modifier::Control}, "f"}, "<Primary><Control>f"},
      {{{Modifier::Control, Modifier::Alt}, "Delete"}, "<Control><Alt>Delete"},
      {{{Modifier::Super}, "F12"}, "<Super>F12"},
      {{{}, "F24"}, "F24"},
      {{{}, "0"}, "0"},
      {{{Modifier::Primary}, ","}, "<Primary>comma"},
      {{{Modifier::Primary}, "+"}, "<Primary>plus"},
      {{{Modifier::Primary}, "="}, "<Primary>equal"},
      {{{Modifier::Primary}, "["}, "<Primary>bracketleft"},
      {{{Modifier::Primary}, "\\"}, "<Primary>backslash"},
      {{{}, "Enter"}, "Return"},
      {{{}, "Space"}, "space"},
      {{{}, "Backspace"}, "BackSpace"},
      {{{Modifier::Shift}, "PageDown"}, "<Shift>Page_Down"},
      {{{}, "Back"}, "Back"},
      {{{Modifier::Primary}, "Keypad+"}, "<Primary>KP_Add"},
      {{{Modifier::Primary}, "Keypad-"}, "<Primary>KP_Subtract"},
      {{{Modifier::Primary}, "Keypad0"}, "<Primary>KP_0"},
      // Not a key of the shell's names: nothing to bind.
      {{{Modifier::Primary}, ""}, ""},
      {{{Modifier::Primary}, "S"}, ""},
      {{{}, "F0"}, ""},
      {{{}, "F25"}, ""},
      {{{}, "Hyper"}, ""},
  };
  // Modifiers come out in a fixed order, whatever order the key lists them in: {Shift, Primary}
  // gives <Primary><Shift>. Letters are named in lower case, so "S" is refused, and F0 and F25 lie
  // just outside the function keys.
  for (const auto& c : cases) EXPECT_EQ(accelerator(c.key), c.gtk) << c.key.name;
}

TEST(GtkKeys, EachDesktopsMenuRow) {
  const DesktopMenuTraits linux = menu_traits(Desktop::Linux);
  EXPECT_FALSE(linux.services_menu);
  EXPECT_FALSE(linux.hide_others);
  EXPECT_EQ(accelerator(linux.fullscreen_accelerator), "F11");
  const DesktopMenuTraits mac = menu_traits(Desktop::MacOS);
  EXPECT_TRUE(mac.services_menu);
  EXPECT_TRUE(mac.hide_others);
  EXPECT_EQ(accelerator(mac.fullscreen_accelerator), "<Primary><Control>f");
  // Every key of either row's menu has a form, and no two actions share one.
  for (const Desktop desktop : {Desktop::Linux, Desktop::MacOS}) {
    // Started afresh for each desktop, since the two menus may share keys with each other but not
    // within themselves.
    std::vector<std::string> seen;
    for (const Submenu& submenu : default_menu("App", "App", menu_traits(desktop))) {
      for (const MenuItem& item : submenu.items) {
        if (item.separator || item.accelerator.empty()) continue;
        const std::string shown = accelerator(item.accelerator);
        EXPECT_FALSE(shown.empty()) << item.title;
        // The same action stands in two submenus with one key, so its repeat is wanted. It is
        // still added to seen, so a later action that takes its key fails.
        if (item.action != MenuAction::CloseWindow) {  // in File and in Window
          EXPECT_EQ(std::count(seen.begin(), seen.end(), shown), 0) << shown;
        }
        seen.push_back(shown);
      }
    }
  }
  const auto mac_menu = default_menu("App", "App", mac);
  // The item is found by position, separators included, so a change in the order of the first
  // submenu must be followed here.
  EXPECT_EQ(accelerator(mac_menu[0].items[5].accelerator), "<Primary><Alt>h");  // Hide Others
}

TEST(GtkKeys, ShortcutsAsTrayMenusShowThem) {
  const struct {
    const char* accelerator;
    std::vector<std::string> keys;
  } cases[] = {
      {"<Primary>s", {"Control", "s"}},
      {"<Primary><Shift>z", {"Control", "Shift", "z"}},
      {"<Primary><Control>f", {"Control", "f"}},
      {"<Shift><Alt>Page_Down", {"Alt", "Shift", "Page_Down"}},
      {"<Super>F12", {"Super", "F12"}},
      {"F11", {"F11"}},
      {"", {}},
      {"<Primary>", {}},
      {"<Primary", {}},
  };
  // Primary and Control are both shown as "Control", so a shortcut with both lists it once. A text
  // with no key after its modifiers, or with an unclosed bracket, gives an empty list.
  for (const auto& c : cases) {
    EXPECT_EQ(shortcut_keys(c.accelerator), c.keys) << c.accelerator;
  }
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
