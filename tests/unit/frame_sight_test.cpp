// Whether a window can be seen from its frame clock: a frame handed over and left unanswered for
// a while means the compositor does not show it; a window that draws nothing stays seen.
#include "shell/gtk/policy/frame_sight.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace veloran::shell::gtk::policy {
namespace {

using std::chrono::milliseconds;
using Clock = FrameSight::Clock;

// Each case replays its steps on a fresh FrameSight with made-up times, so nothing waits for real
// time to pass. A draw starts a wait, which an answer or a later tick ends, and a check made
// kPatience or more after the last unanswered draw finds the window hidden. After the steps, the
// hidden state and the time of the next check are compared with the row.
struct Step {
  enum Kind { tick, draw, answer, check } kind;
  // Milliseconds from the start of the case. An answer step does not use it, because answered()
  // takes no time.
  int at_ms = 0;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
  bool hidden;
  // Empty when no frame awaits an answer, and also once the window has been found hidden.
  std::optional<int> due_ms;  // when to check next, after the steps
};

TEST(FrameSight, FollowsTheFrameCallbacksTheCompositorSends) {
  // Building the rows from the class's own constant keeps the boundary exact: after a draw at 100,
  // a check at 99 + patience still finds the window seen, and one at 100 + patience finds it
  // hidden.
  const int patience = static_cast<int>(FrameSight::kPatience.count());
  const std::vector<Case> cases = {
      {"nothing drawn, nothing awaited", {}, false, std::nullopt},
      {"ticks that draw nothing",
       {{Step::tick, 0}, {Step::tick, 16}, {Step::check, 5000}},
       false,
       std::nullopt},
      {"a frame drawn awaits its answer", {{Step::draw, 100}}, false, 100 + patience},
      {"checked before its time",
       {{Step::draw, 100}, {Step::check, 99 + patience}},
       false,
       100 + patience},
      {"unanswered for the whole patience",
       {{Step::draw, 100}, {Step::check, 100 + patience}},
       true,
       std::nullopt},
      {"answered though no tick followed: an idle page",
       {{Step::draw, 100}, {Step::answer, 120}, {Step::check, 5000}},
       false,
       std::nullopt},
      {"an animation: each tick answers the frame before",
       {{Step::draw, 0}, {Step::draw, 16}, {Step::draw, 33}, {Step::check, patience + 1}},
       false,
       33 + patience},
      {"the last frame of an animation held back",
       {{Step::draw, 0}, {Step::draw, 16}, {Step::check, 16 + patience}},
       true,
       std::nullopt},
      {"the next tick shows it again",
       {{Step::draw, 0}, {Step::check, patience}, {Step::draw, 9000}},
       false,
       9000 + patience},
      {"seen again by a tick that draws nothing",
       {{Step::draw, 0}, {Step::check, patience}, {Step::tick, 9000}},
       false,
       std::nullopt},
      {"seen again when the frame is answered late",
       {{Step::draw, 0}, {Step::check, patience}, {Step::answer, 9000}},
       false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FrameSight sight;
    // This is the clock's epoch, so a draw at 0 has the same time as a default time_point and must
    // still count as a frame drawn.
    const Clock::time_point start{};
    for (const auto& s : c.steps) {
      const auto now = start + milliseconds(s.at_ms);
      switch (s.kind) {
        case Step::tick:
          sight.ticked(now, false);
          break;
        case Step::draw:
          sight.ticked(now, true);
          break;
        case Step::answer:
          sight.answered();
          break;
        case Step::check: {
          // The returned value and the getter must agree after each check. The row's own
          // expectation is compared after the last step.
          const bool hidden = sight.check(now);
          EXPECT_EQ(hidden, sight.hidden());
          break;
        }
      }
    }
    EXPECT_EQ(sight.hidden(), c.hidden);
    const std::optional<Clock::time_point> want =
        c.due_ms ? std::optional(start + milliseconds(*c.due_ms)) : std::nullopt;
    EXPECT_EQ(sight.due(), want);
  }
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
