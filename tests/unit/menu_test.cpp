// The default application menu as the portable menu model builds it.
#include <gtest/gtest.h>

#include "shell/gtk/policy/keys.hpp"
#include "shell/menu.hpp"

namespace veloran {
namespace {

using shell::gtk::policy::accelerator;

// The rows compare titles in order and write a separator as "-", so one list comparison checks
// both the items and their grouping.
TEST(DefaultMenu, HasTheSixMenusInOrder) {
  const auto menu = shell::default_menu("Veloran Calendar", "Veloran Calendar", {});
  std::vector<std::string> titles;
  for (const auto& m : menu) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Veloran Calendar", "File", "Edit", "View", "Window",
                                              "Help"}));
  // Help is present although it has no items, so code that walks the menus has to accept an empty
  // list.
  EXPECT_TRUE(menu.back().items.empty());

  std::vector<std::string> app_items;
  for (const auto& i : menu[0].items) app_items.push_back(i.separator ? "-" : i.title);
  EXPECT_EQ(app_items,
            (std::vector<std::string>{"About Veloran Calendar", "-", "Hide Veloran Calendar", "-",
                                      "Quit Veloran Calendar"}));

  // The empty second argument leaves "About ", "Hide " and "Quit " with nothing after the space:
  // item titles take the name from that argument, not from the first. The two traits add Services
  // with a separator of its own, and Hide Others directly after Hide.
  shell::DesktopMenuTraits mac;
  mac.services_menu = true;
  mac.hide_others = true;
  // The list is reused, so without this the five rows of the first menu would stand before these
  // eight.
  app_items.clear();
  const auto mac_menu = shell::default_menu("Veloran Calendar", "", mac);
  for (const auto& i : mac_menu[0].items) {
    app_items.push_back(i.separator ? "-" : i.title);
  }
  EXPECT_EQ(app_items, (std::vector<std::string>{"About ", "-", "Services", "-", "Hide ",
                                                 "Hide Others", "-", "Quit "}));

  // This is the first menu again, built with default traits. The size is asserted because the
  // lines below index up to 6.
  const auto& edit = menu[2].items;
  ASSERT_EQ(edit.size(), 7u);
  EXPECT_EQ(accelerator(edit[0].accelerator), "<Primary>z");
  EXPECT_EQ(accelerator(edit[1].accelerator), "<Primary><Shift>z");
  EXPECT_TRUE(edit[2].separator);
  EXPECT_EQ(edit[3].title, "Cu&t");
  EXPECT_EQ(edit[6].title, "Select &All");
  // Titles keep their & marker in the model; it is turned into display or toolkit form separately.
  EXPECT_EQ(menu[1].items[0].title, "C&lose Window");
  EXPECT_EQ(accelerator(menu[1].items[0].accelerator), "<Primary>w");
  EXPECT_EQ(menu[4].items.back().action, shell::MenuAction::CloseWindow);
}

// The shortcut table is flat and follows menu order, so the rows are compared by index and moving
// an item in the default menu moves its row here.
TEST(MenuShortcuts, OnePerAcceleratorAndOnlyTheWaysOutActForASilentPage) {
  using shell::MenuAction;
  const shell::DesktopMenuTraits linux = shell::menu_traits(shell::Desktop::Linux);
  const auto table = shell::menu_shortcuts(shell::default_menu("Veloran Calendar", "V", linux));
  const struct {
    const char* accelerator;
    MenuAction action;
    bool silent;
  } want[] = {
      {"<Primary>h", MenuAction::Hide, false},       {"<Primary>q", MenuAction::Quit, true},
      {"<Primary>w", MenuAction::CloseWindow, true},  // in File and in Window: one shortcut
      {"<Primary>z", MenuAction::Undo, false},       {"<Primary><Shift>z", MenuAction::Redo, false},
      {"<Primary>x", MenuAction::Cut, false},        {"<Primary>c", MenuAction::Copy, false},
      {"<Primary>v", MenuAction::Paste, false},      {"<Primary>a", MenuAction::SelectAll, false},
      {"F11", MenuAction::ToggleFullscreen, false},  {"<Primary>m", MenuAction::Minimize, false},
  };
  // This has to stop the test on a mismatch, since the loop uses the index of one list to read the
  // other.
  ASSERT_EQ(table.size(), std::size(want));
  for (std::size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(accelerator(table[i].accelerator), want[i].accelerator) << i;
    EXPECT_EQ(table[i].action, want[i].action) << want[i].accelerator;
    EXPECT_EQ(table[i].acts_for_silent_page, want[i].silent) << want[i].accelerator;
  }

  // A menu of the application's own: the first item that names a key has it.
  const shell::Key k{{shell::Modifier::Primary}, "k"};
  // Four items give one row. "One" and "Two" share the key and "One" comes first; the separator
  // and "Three" have an empty key and so give no row.
  const std::vector<shell::Submenu> own = {
      {"A", {{false, "One", k, MenuAction::Zoom}, {true, "", {}, MenuAction::About}}},
      {"B", {{false, "Two", k, MenuAction::Quit}, {false, "Three", {}, MenuAction::Hide}}},
  };
  const auto mine = shell::menu_shortcuts(own);
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].action, MenuAction::Zoom);
  // Quit acts for a silent page in the table above, but here it lost the key to Zoom, and its flag
  // must not pass to the winner.
  EXPECT_FALSE(mine[0].acts_for_silent_page);
}

// A single & marks the next character, and a doubled one stands for a literal &. In "&&&a" the
// first two give "&" and the third marks the a, hence "&a" and "&_a". A literal underscore is
// doubled for the toolkit, or it would be read as a marker. A marker at the very end vanishes from
// the display title but still becomes an underscore.
TEST(DefaultMenu, MnemonicMarkersBecomeTheToolkitsOwn) {
  const struct {
    const char* stored;
    const char* shown;
    const char* underscored;
  } cases[] = {
      {"C&lose Window", "Close Window", "C_lose Window"},
      {"Select &All", "Select All", "Select _All"},
      {"Fish && Chips", "Fish & Chips", "Fish & Chips"},
      {"a_b &x", "a_b x", "a__b _x"},
      {"trailing&", "trailing", "trailing_"},
      {"&&&a", "&a", "&_a"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::display_title(c.stored), c.shown) << c.stored;
    EXPECT_EQ(shell::gtk::policy::underscore_mnemonic(c.stored), c.underscored) << c.stored;
  }
}

// All four combinations are listed, because full screen wins even when the page has a bar of its
// own.
TEST(WindowMenuBar, NoneInFullScreenElseThePagesOwnOrTheApplications) {
  using shell::WindowMenuBar;
  const struct {
    bool fullscreen;
    bool has_own_bar;
    WindowMenuBar shown;
  } cases[] = {
      {false, false, WindowMenuBar::Application},
      {false, true, WindowMenuBar::Own},
      {true, false, WindowMenuBar::None},
      {true, true, WindowMenuBar::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::window_menu_bar(c.fullscreen, c.has_own_bar), c.shown)
        << c.fullscreen << c.has_own_bar;
  }
}

}  // namespace
}  // namespace veloran
