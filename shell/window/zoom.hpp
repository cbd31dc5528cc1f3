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

// The level after `steps` wheel steps from `level` (positive in, negative out).
double zoom_after_steps(int steps, double level);

// One view's Ctrl+wheel zoom, page-first: the page has each turn first, and the shell's page
// script says whether it cancelled the turns so far or left them alone. The back end reports each
// turn before the page has it (once each: a turn the engine hands back comes through again as the
// same event), the end of a gesture, the page's answer, and a turn the engine did not use (no
// document answered it, over a frame that does not scroll): the last two zoom by the steps
// counted, which go to the view at once.
class PageFirstWheel {
 public:
  // A turn of `delta`: counted while Ctrl is held; one without Ctrl ends the gesture.
  void turned(bool ctrl, double delta, ScrollUnit unit);
  // The gesture ended: what was left over of a step is dropped.
  void ended() { wheel_.reset(); }
  // The page answered the turns so far: the steps to zoom by (0 when it cancelled them).
  int answered(bool left_alone);
  // A Ctrl+wheel turn the engine did not use: the steps to zoom by.
  int unused() { return answered(true); }

 private:
  WheelZoom wheel_;
  int pending_ = 0;  // the steps counted and not answered yet
};

// How many pixels of a smooth scroll make one notch.
inline constexpr double kPixelsPerNotch = 50;

}  // namespace veloran::shell
