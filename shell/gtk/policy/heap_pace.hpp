#pragma once
// How often the engine's heap looks for memory to hand back to the system, by whether any page of
// the process can be seen.
//
// The engine's allocator hands freed memory back from a thread of its own, which looks again
// every period (100 ms in WebKitGTK 2.50) for as long as freed memory keeps coming. A hidden
// page's timers run once a second and each run frees a little, so at the engine's own period that
// thread wakes some ten times for each of them: about half of what a covered window costs. While
// no page of the process can be seen it looks once a second instead, the pace of the page's own
// timers; as soon as one is seen again the engine's own period is back. Memory still goes back,
// a second later at most.
#include <cstdint>
#include <map>
#include <optional>

namespace veloran::shell::gtk::policy {

class HeapPace {
 public:
  static constexpr double kHiddenPeriodMs = 1000.0;

  // `engine_period_ms`: the engine's own period, read before anything set it; none where the
  // engine gives no access to it. A value no heap would take for a period (not a number of
  // milliseconds from 1 to 10,000) means the word read is something else: nothing is set then.
  explicit HeapPace(std::optional<double> engine_period_ms);

  // Page `page` (a window, in the application) is seen or not; `gone`, it is no more. Each
  // answers the period to set when the one in force changes, and none otherwise.
  std::optional<double> sight(std::uint64_t page, bool seen);
  std::optional<double> gone(std::uint64_t page);

 private:
  std::optional<double> settle();

  std::optional<double> engine_;
  double in_force_ = 0;
  std::map<std::uint64_t, bool> pages_;  // page -> seen
};

}  // namespace veloran::shell::gtk::policy
