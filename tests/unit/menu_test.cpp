// The default application menu as the portable menu model builds it.
#include <gtest/gtest.h>

#include "shell/menu.hpp"

namespace veloran {
namespace {

TEST(DefaultMenu, HasTheSixMenusInOrder) {
  const auto menu = shell::default_menu("Veloran Calendar", "Veloran Calendar", {});
  std::vector<std::string> titles;
  for (const auto& m : menu) titles.push_back(m.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Veloran Calendar", "File", "Edit", "View", "Window",
                                              "Help"}));
  EXPECT_TRUE(menu.back().items.empty());

  std::vector<std::string> app_items;
  for (const auto& i : menu[0].items) app_items.push_back(i.separator ? "-" : i.title);
  EXPECT_EQ(app_items,
            (std::vector<std::string>{"About Veloran Calendar", "-", "Hide Veloran Calendar", "-",
                                      "Quit Veloran Calendar"}));

  shell::DesktopMenuTraits mac;
  mac.services_menu = true;
  mac.hide_others = true;
  app_items.clear();
  const auto mac_menu = shell::default_menu("Veloran Calendar", "", mac);
  for (const auto& i : mac_menu[0].items) {
    app_items.push_back(i.separator ? "-" : i.title);
  }
  EXPECT_EQ(app_items, (std::vector<std::string>{"About ", "-", "Services", "-", "Hide ",
                                                 "Hide Others", "-", "Quit "}));

  const auto& edit = menu[2].items;
  ASSERT_EQ(edit.size(), 7u);
  EXPECT_EQ(edit[0].accelerator, "<Primary>z");
  EXPECT_EQ(edit[1].accelerator, "<Primary><Shift>z");
  EXPECT_TRUE(edit[2].separator);
  EXPECT_EQ(edit[3].title, "Cu&t");
  EXPECT_EQ(edit[6].title, "Select &All");
  EXPECT_EQ(menu[1].items[0].title, "C&lose Window");
  EXPECT_EQ(menu[1].items[0].accelerator, "<Primary>w");
  EXPECT_EQ(menu[4].items.back().action, shell::MenuAction::CloseWindow);
}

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
    EXPECT_EQ(shell::underscore_mnemonic(c.stored), c.underscored) << c.stored;
  }
}

}  // namespace
}  // namespace veloran
