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

// The channel comes before everything else, the bridge core included, whichever other groups a
// window has: it must exist, with its listeners the window's first, before any script of the
// document runs.
TEST(PageScripts, TheChannelComesFirstWhateverElseAWindowHas) {
  struct Case {
    const char* what;
    shell::PageScriptSet set;
    std::vector<std::string_view> order;
  };
  const std::vector<Case> cases = {
      {"the channel alone", {{{"channel", "ch"}}, {}, {}, {}, {}}, {"ch"}},
      {"with the core", {{{"channel", "ch"}}, {{"core", "c"}}, {}, {}, {}}, {"ch", "c"}},
      {"with a window's own and nothing between",
       {{{"channel", "ch"}}, {}, {}, {}, {{"window", "w"}}},
       {"ch", "w"}},
      {"with a page API and services but no core",
       {{{"channel", "ch"}}, {}, {{"s", "s1"}}, {{"api", "g1"}}, {}},
       {"ch", "s1", "g1"}},
      {"with every group",
       {{{"channel", "ch"}},
        {{"core", "c"}},
        {{"link-rule", "s1"}, {"notification", "s2"}},
        {{"api", "g1"}},
        {{"window", "w1"}, {"window", "w2"}}},
       {"ch", "c", "s1", "s2", "g1", "w1", "w2"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> order;
    for (const auto& s : shell::ordered_page_scripts(c.set)) order.push_back(s.source);
    EXPECT_EQ(order, c.order) << c.what;
  }
}

}  // namespace
}  // namespace veloran
