// The view's keys beside the menu's.
#include "shell/window/view_keys.hpp"

#include <gtest/gtest.h>

#include <set>

#include "shell/menu.hpp"

namespace veloran::shell {
namespace {

TEST(ViewKeys, EachKeyHasOneCommandAndNoneTakesAMenuKey) {
  std::set<std::string> keys;
  for (const ViewShortcut& s : view_shortcuts()) {
    EXPECT_TRUE(keys.insert(s.accelerator).second) << s.accelerator << " twice";
    EXPECT_FALSE(view_command_name(s.command).empty()) << s.accelerator;
  }
  DesktopMenuTraits linux_traits;
  linux_traits.fullscreen_accelerator = "F11";
  for (const MenuShortcut& m : menu_shortcuts(default_menu("App", "App", linux_traits))) {
    EXPECT_EQ(keys.count(m.accelerator), 0u) << m.accelerator << " is the menu's";
  }
  const struct {
    unsigned button;
    MouseNavigation expected;
  } buttons[] = {{1, MouseNavigation::None},
                 {3, MouseNavigation::None},
                 {8, MouseNavigation::Back},
                 {9, MouseNavigation::Forward}};
  for (const auto& b : buttons) EXPECT_EQ(mouse_navigation(b.button), b.expected) << b.button;
}

}  // namespace
}  // namespace veloran::shell
