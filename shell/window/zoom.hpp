#pragma once
// Page zoom as browsers step it: Chromium's levels from a quarter to five times the page's size,
// by key (one step in or out, or back to the page's own size) and by Ctrl+wheel.
#include <span>

#include "shell/window/view_keys.hpp"

namespace veloran::shell {

inline constexpr double kDefaultZoom = 1.0;

// The levels, smallest first, as factors of the page's own size (1.0 is 100 %).
std::span<const double> zoom_levels();

// Whether a stored level can be shown: within the smallest and largest step (a level between
// steps is fine; a later version may offer others).
bool zoom_in_range(double level);

// The level after a zoom command: the next step up or down (from a level between steps the
// nearest in that direction; the largest and smallest steps stay), or the page's own size. Any
// other command leaves the level.
double zoom_after(ViewCommand command, double level);

// Ctrl+wheel: a wheel gives whole notches, a touchpad or a smooth wheel small deltas that add up
// to one step per notch's worth. Down (a positive delta) zooms out, as in browsers.
enum class ScrollUnit { Notches, Pixels };
class WheelZoom {
 public:
  // The steps this delta makes: positive to zoom in, negative out, usually 0 or ±1.
  int steps(double delta, ScrollUnit unit);
  // A gesture ended or went the other way: what was left over is dropped.
  void reset() { pending_ = 0; }

 private:
  double pending_ = 0;  // in notches
};

// How many pixels of a smooth scroll make one notch.
inline constexpr double kPixelsPerNotch = 50;

}  // namespace veloran::shell
