#include "shell/window/zoom.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace veloran::shell {
namespace {

constexpr std::array kLevels = {0.25, 1 / 3.0, 0.5,  2 / 3.0, 0.75, 0.8, 0.9, 1.0, 1.1,
                                1.25, 1.5,     1.75, 2.0,     2.5,  3.0, 4.0, 5.0};

// Levels read back from a file or set by the engine may be off by a rounding error: these are
// the same step.
constexpr double kSameLevel = 1e-3;

}  // namespace

std::span<const double> zoom_levels() { return kLevels; }

bool zoom_in_range(double level) {
  return std::isfinite(level) && level >= kLevels.front() - kSameLevel &&
         level <= kLevels.back() + kSameLevel;
}

double zoom_after(ViewCommand command, double level) {
  switch (command) {
    case ViewCommand::ZoomIn:
      for (double step : kLevels) {
        if (step > level + kSameLevel) return step;
      }
      return kLevels.back();
    case ViewCommand::ZoomOut:
      for (auto it = kLevels.rbegin(); it != kLevels.rend(); ++it) {
        if (*it < level - kSameLevel) return *it;
      }
      return kLevels.front();
    case ViewCommand::ZoomReset:
      return kDefaultZoom;
    default:
      return level;
  }
}

int WheelZoom::steps(double delta, ScrollUnit unit) {
  if (!std::isfinite(delta) || delta == 0) return 0;
  const double notches = unit == ScrollUnit::Pixels ? delta / kPixelsPerNotch : delta;
  // A change of direction starts afresh, so that a gesture back does not first undo a remainder.
  if ((pending_ > 0) != (notches > 0)) pending_ = 0;
  pending_ += notches;
  const double whole = std::trunc(pending_);
  pending_ -= whole;
  // More steps than there are levels go no further than the last.
  const double most = static_cast<double>(kLevels.size());
  return -static_cast<int>(std::clamp(whole, -most, most));
}

double zoom_after_steps(int steps, double level) {
  for (int i = 0; i < std::abs(steps); ++i) {
    level = zoom_after(steps > 0 ? ViewCommand::ZoomIn : ViewCommand::ZoomOut, level);
  }
  return level;
}

void PageFirstWheel::turned(bool ctrl, double delta, ScrollUnit unit) {
  if (!ctrl) {
    wheel_.reset();
    return;
  }
  pending_ += wheel_.steps(delta, unit);
}

int PageFirstWheel::answered(bool left_alone) {
  const int steps = std::exchange(pending_, 0);
  return left_alone ? steps : 0;
}

}  // namespace veloran::shell
