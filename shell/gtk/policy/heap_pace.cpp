/*
 * Remembers which pages are seen and reports a period just when the wanted one differs from the
 * one in force.
 */
#include "shell/gtk/policy/heap_pace.hpp"

#include <algorithm>
#include <cmath>

namespace veloran::shell::gtk::policy {
namespace {

bool plausible_period(double ms) { return std::isfinite(ms) && ms >= 1.0 && ms <= 10000.0; }

}  // namespace

HeapPace::HeapPace(std::optional<double> engine_period_ms) {
  if (engine_period_ms && plausible_period(*engine_period_ms)) {
    engine_ = engine_period_ms;
    in_force_ = *engine_period_ms;
  }
}

std::optional<double> HeapPace::sight(std::uint64_t page, bool seen) {
  pages_[page] = seen;
  return settle();
}

std::optional<double> HeapPace::gone(std::uint64_t page) {
  pages_.erase(page);
  return settle();
}

std::optional<double> HeapPace::settle() {
  // Without a plausible engine period there is no value to go back to, so no change is ever asked
  // for.
  if (!engine_) return std::nullopt;
  // A process with no page left has nothing to pace: the engine's own period.
  const bool none_seen = !pages_.empty() && std::none_of(pages_.begin(), pages_.end(),
                                                         [](const auto& p) { return p.second; });
  const double wanted = none_seen ? kHiddenPeriodMs : *engine_;
  // Exact comparison works because both values are copied, not computed. With an engine period of
  // 100, hiding the last seen page gives 1000, hiding it again gives nothing, and showing it gives
  // 100.
  if (wanted == in_force_) return std::nullopt;
  in_force_ = wanted;
  return wanted;
}

}  // namespace veloran::shell::gtk::policy
