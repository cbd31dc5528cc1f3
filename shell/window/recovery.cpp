/*
 * Turns each unplanned end of the web process into a delayed reload that counts recent crashes.
 */
#include "shell/window/recovery.hpp"

#include "core/backoff.hpp"

namespace veloran::shell {

std::optional<CrashReload> CrashRecovery::ended(ProcessEnd why, Clock::time_point now) {
  if (why == ProcessEnd::ByShell) return std::nullopt;
  // Measured from the previous death: ends at 0, 50 and 100 seconds count 1, 2, 3.
  crashes_ = !last_ || now - *last_ > kCalmPeriod ? 1 : crashes_ + 1;
  last_ = now;
  waiting_ = true;
  CrashReload reload;
  reload.delay = std::chrono::seconds(backoff_seconds(crashes_));
  reload.note = std::string("recovery: web process ") +
                (why == ProcessEnd::OutOfMemory ? "ran out of memory" : "died") + ", reload " +
                std::to_string(crashes_) + " in " + std::to_string(reload.delay.count()) + "s";
  return reload;
}

}  // namespace veloran::shell
