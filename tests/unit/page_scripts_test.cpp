// The order in which the shell puts its scripts into every top-level document.
#include <gtest/gtest.h>

#include "shell/page_scripts.hpp"

namespace veloran {
namespace {

TEST(PageScripts, RunInTheFixedOrderWithTheWindowsOwnLast) {
  shell::PageScriptSet set;
  set.window_scripts = {{"bridge", "w"}};
  set.global_api = {{"api", "g1"}, {"notification-api", "g2"}};
  set.services = {{"link-rule", "s1"}, {"notification", "s2"}};
  set.core = {{"core", "c"}};
  std::vector<std::string_view> order;
  for (const auto& s : shell::ordered_page_scripts(set)) order.push_back(s.source);
  EXPECT_EQ(order, (std::vector<std::string_view>{"c", "s1", "s2", "g1", "g2", "w"}));
}

}  // namespace
}  // namespace veloran
