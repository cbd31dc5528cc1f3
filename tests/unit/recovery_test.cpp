// Crash recovery: how long a view waits before it reloads after its web process died, when the
// count starts again, and what the shell's own ending of the process does.
#include "shell/window/recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace veloran::shell {
namespace {

using namespace std::chrono_literals;

TEST(CrashRecovery, DeathsInARowWaitLongerAndACalmMinuteStartsAgain) {
  const CrashRecovery::Clock::time_point t0{};
  // Each row: the process's ends (when, why), and the delay each is answered with (-1: none).
  const struct {
    const char* what;
    std::vector<std::pair<std::chrono::seconds, ProcessEnd>> ends;
    std::vector<int> delays;
  } cases[] = {
      {"one death", {{0s, ProcessEnd::Crashed}}, {1}},
      {"the shell's own end", {{0s, ProcessEnd::ByShell}}, {-1}},
      {"deaths in a row",
       {{0s, ProcessEnd::Crashed},
        {5s, ProcessEnd::Crashed},
        {10s, ProcessEnd::OutOfMemory},
        {20s, ProcessEnd::Crashed},
        {30s, ProcessEnd::Crashed},
        {40s, ProcessEnd::Crashed},
        {50s, ProcessEnd::Crashed}},
       {1, 2, 4, 8, 16, 30, 30}},
      {"a calm minute between",
       {{0s, ProcessEnd::Crashed}, {30s, ProcessEnd::Crashed}, {91s, ProcessEnd::Crashed}},
       {1, 2, 1}},
      {"exactly a minute still counts on",
       {{0s, ProcessEnd::Crashed}, {60s, ProcessEnd::Crashed}},
       {1, 2}},
      {"the shell's ends count nothing",
       {{0s, ProcessEnd::Crashed}, {1s, ProcessEnd::ByShell}, {2s, ProcessEnd::Crashed}},
       {1, -1, 2}},
  };
  for (const auto& c : cases) {
    CrashRecovery r;
    std::vector<int> got;
    for (const auto& [at, why] : c.ends) {
      const auto reload = r.ended(why, t0 + at);
      got.push_back(reload ? static_cast<int>(reload->delay.count()) : -1);
    }
    EXPECT_EQ(got, c.delays) << c.what;
  }
}

TEST(CrashRecovery, GoneUntilTheReloadAndSaysWhy) {
  CrashRecovery r;
  EXPECT_FALSE(r.gone());
  EXPECT_FALSE(r.ended(ProcessEnd::ByShell, {}));
  EXPECT_FALSE(r.gone());
  const auto first = r.ended(ProcessEnd::Crashed, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->note, "recovery: web process died, reload 1 in 1s");
  EXPECT_TRUE(r.gone());
  const auto second = r.ended(ProcessEnd::OutOfMemory, CrashRecovery::Clock::time_point{} + 1s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->note, "recovery: web process ran out of memory, reload 2 in 2s");
  r.reloaded();
  EXPECT_FALSE(r.gone());
}

}  // namespace
}  // namespace veloran::shell
