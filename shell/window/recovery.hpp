#pragma once
// When the engine's web process dies, the window reloads its page by itself instead of staying
// blank; if it keeps dying, it waits longer each time (core/backoff.hpp), and deaths further
// apart than kCalmPeriod start the count again. The back end reports each end of the process and
// holds one timer for the reload this answers with.
#include <chrono>
#include <optional>
#include <string>

namespace veloran::shell {

// Why a view's web process ended.
enum class ProcessEnd {
  ByShell,  // the shell ended it on purpose: nothing to recover
  Crashed,
  OutOfMemory,  // the engine ended it for using too much memory
};

inline constexpr std::chrono::seconds kCalmPeriod{60};

// The reload that brings the page back.
struct CrashReload {
  std::chrono::seconds delay{0};  // the back end's timer, in place of any it had
  std::string note;               // one line for a test build's log
};

// One per web view.
class CrashRecovery {
 public:
  using Clock = std::chrono::steady_clock;

  // The web process ended at `now`: the reload to set, or none.
  std::optional<CrashReload> ended(ProcessEnd why, Clock::time_point now);
  // The timer ran out and the page was reloaded.
  void reloaded() { waiting_ = false; }
  // Whether the process died and the reload that brings it back is still to come.
  bool gone() const { return waiting_; }

 private:
  int crashes_ = 0;
  std::optional<Clock::time_point> last_;
  bool waiting_ = false;
};

}  // namespace veloran::shell
