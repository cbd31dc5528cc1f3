// The view's keys beside the menu's, in each desktop's row.
#include "shell/window/view_keys.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>

#include "shell/gtk/policy/keys.hpp"
#include "shell/menu.hpp"

namespace veloran::shell {
namespace {

// Checks the key bindings of the view's commands for Linux and macOS: that the commands are all
// bound, that no key is used twice or taken from the default menu, and that chosen keys are bound
// or left unbound as each desktop expects. Clashes are found by comparing Key values, while the
// expected keys are written as GTK accelerator text, which shown() produces for both desktops.
// Mouse buttons are checked through GTK's numbering.
std::string shown(const Key& key) { return gtk::policy::accelerator(key); }

TEST(ViewKeys, EachDesktopGivesEveryCommandAKeyAndNoKeyTwiceOrTheMenus) {
  // Written out by hand, so a command added to the enum is checked for a key once it is added here
  // as well.
  const ViewCommand commands[] = {
      ViewCommand::Reload,    ViewCommand::ReloadBypassingCache,
      ViewCommand::ZoomIn,    ViewCommand::ZoomOut,
      ViewCommand::ZoomReset, ViewCommand::Find,
      ViewCommand::FindNext,  ViewCommand::FindPrevious,
      ViewCommand::Print,     ViewCommand::Back,
      ViewCommand::Forward,
  };
  for (const Desktop desktop : {Desktop::Linux, Desktop::MacOS}) {
    const int row = static_cast<int>(desktop);
    std::vector<Key> keys;
    // A set, because a command may have several keys: on Linux both F5 and <Primary>r reload.
    std::set<ViewCommand> bound;
    for (const ViewShortcut& s : view_shortcuts(desktop)) {
      EXPECT_FALSE(shown(s.accelerator).empty()) << row << ": " << s.accelerator.name;
      // Counted before the key is added to the list, or each key would clash with itself.
      EXPECT_EQ(std::count(keys.begin(), keys.end(), s.accelerator), 0)
          << row << ": " << shown(s.accelerator);
      EXPECT_FALSE(view_command_name(s.command).empty()) << shown(s.accelerator);
      keys.push_back(s.accelerator);
      bound.insert(s.command);
    }
    for (const ViewCommand c : commands) {
      EXPECT_EQ(bound.count(c), 1u) << row << ": " << view_command_name(c) << " has no key";
    }
    // The menu is built with the same desktop's traits, so its keys are the ones that would meet
    // this row's.
    for (const MenuShortcut& m : menu_shortcuts(default_menu("App", "App", menu_traits(desktop)))) {
      EXPECT_EQ(std::count(keys.begin(), keys.end(), m.accelerator), 0)
          << row << ": " << shown(m.accelerator) << " is the menu's";
    }
  }
}

TEST(ViewKeys, TheRowsKeysAsEachDesktopsBrowsersHaveThem) {
  const struct {
    Desktop desktop;
    ViewCommand command;
    const char* key;  // in GTK's form, <Primary> being Ctrl or Cmd
    bool bound;
  } cases[] = {
      {Desktop::Linux, ViewCommand::Reload, "F5", true},
      {Desktop::Linux, ViewCommand::Reload, "<Primary>r", true},
      {Desktop::Linux, ViewCommand::ReloadBypassingCache, "<Shift>F5", true},
      {Desktop::Linux, ViewCommand::ZoomIn, "<Primary>equal", true},
      {Desktop::Linux, ViewCommand::ZoomIn, "<Primary>KP_Add", true},
      {Desktop::Linux, ViewCommand::ZoomOut, "<Primary>KP_Subtract", true},
      {Desktop::Linux, ViewCommand::ZoomReset, "<Primary>KP_0", true},
      {Desktop::Linux, ViewCommand::Back, "Back", true},
      {Desktop::Linux, ViewCommand::Forward, "Forward", true},
      {Desktop::Linux, ViewCommand::Back, "<Primary>bracketleft", false},
      {Desktop::MacOS, ViewCommand::Reload, "<Primary>r", true},
      {Desktop::MacOS, ViewCommand::Reload, "F5", false},
      {Desktop::MacOS, ViewCommand::ZoomIn, "<Primary><Shift>plus", true},
      {Desktop::MacOS, ViewCommand::FindPrevious, "<Primary><Shift>g", true},
      {Desktop::MacOS, ViewCommand::Print, "<Primary>p", true},
      {Desktop::MacOS, ViewCommand::Back, "<Primary>bracketleft", true},
      {Desktop::MacOS, ViewCommand::Forward, "<Primary>bracketright", true},
      {Desktop::MacOS, ViewCommand::Back, "Back", false},
  };
  for (const auto& c : cases) {
    bool found = false;
    for (const ViewShortcut& s : view_shortcuts(c.desktop)) {
      // Command and key must both match, so a row with false says that the key does not give this
      // command, not that the key is free.
      if (s.command == c.command && shown(s.accelerator) == c.key) found = true;
    }
    EXPECT_EQ(found, c.bound) << static_cast<int>(c.desktop) << ": " << c.key;
  }
}

// Buttons 1 and 3, the left and right ones, must give no command, so that ordinary clicks do not
// move through the history.
TEST(ViewKeys, TheMousesBackAndForwardButtonsAsLinuxNumbersThem) {
  const struct {
    unsigned button;
    std::optional<ViewCommand> command;
  } buttons[] = {
      {1, std::nullopt}, {3, std::nullopt}, {8, ViewCommand::Back}, {9, ViewCommand::Forward}};
  for (const auto& b : buttons) {
    EXPECT_EQ(mouse_command(gtk::policy::mouse_button(b.button)), b.command) << b.button;
  }
}

}  // namespace
}  // namespace veloran::shell
