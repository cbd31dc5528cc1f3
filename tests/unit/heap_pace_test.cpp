// The engine heap's period by the sight of the process's pages: slow once none can be seen, the
// engine's own again as soon as one is, and never set where the engine's own was not read.
#include "shell/gtk/policy/heap_pace.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veloran::shell::gtk::policy {
namespace {

// Each case sends page events to one HeapPace and compares what every call answers: a period to
// set, or nothing when the present one stays. State carries over between steps, so hiding page 1
// twice answers the slow period and then nothing. The slow period needs at least one known page
// and none of them seen; when the last page goes, the engine's own period comes back.
struct Step {
  enum Kind { seen, hidden, gone } kind;
  std::uint64_t page;
  std::optional<double> set;  // what the step answers
};

struct Case {
  std::string name;
  // The engine's own period in milliseconds. When it is missing, 1e-300, 60000 or not a number,
  // hiding a page sets nothing.
  std::optional<double> engine;
  std::vector<Step> steps;
};

TEST(HeapPace, SlowsTheHeapWhileNoPageCanBeSeen) {
  const double slow = HeapPace::kHiddenPeriodMs;
  const std::vector<Case> cases = {
      {"one page hidden and seen again",
       100.0,
       {{Step::seen, 1, std::nullopt},
        {Step::hidden, 1, slow},
        {Step::hidden, 1, std::nullopt},
        {Step::seen, 1, 100.0}}},
      {"two pages: slow only once both are hidden",
       100.0,
       {{Step::seen, 1, std::nullopt},
        {Step::seen, 2, std::nullopt},
        {Step::hidden, 1, std::nullopt},
        {Step::hidden, 2, slow},
        {Step::seen, 1, 100.0},
        {Step::hidden, 1, slow}}},
      {"a page that goes leaves the others' sight",
       100.0,
       {{Step::hidden, 1, slow},
        {Step::seen, 2, 100.0},
        {Step::gone, 2, slow},
        {Step::gone, 1, 100.0}}},
      {"a seen page's going leaves the hidden one slow",
       100.0,
       {{Step::seen, 1, std::nullopt}, {Step::hidden, 2, std::nullopt}, {Step::gone, 1, slow}}},
      {"a page not known goes", 100.0, {{Step::gone, 7, std::nullopt}}},
      {"no period to read", std::nullopt, {{Step::hidden, 1, std::nullopt}}},
      {"a word that is no period", 1e-300, {{Step::hidden, 1, std::nullopt}}},
      {"a period past ten seconds", 60000.0, {{Step::hidden, 1, std::nullopt}}},
      {"not a number", std::nan(""), {{Step::hidden, 1, std::nullopt}}},
      {"the engine's own is already slow",
       1000.0,
       {{Step::hidden, 1, std::nullopt}, {Step::seen, 1, std::nullopt}}},
  };
  for (const Case& c : cases) {
    HeapPace pace(c.engine);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // Both calls change the state, so a step makes exactly one of them. gone() forgets the page,
      // while sight() records whether it is seen, even for a page not met before.
      const auto got =
          s.kind == Step::gone ? pace.gone(s.page) : pace.sight(s.page, s.kind == Step::seen);
      EXPECT_EQ(got, s.set) << c.name << ", step " << i;
    }
  }
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
