#pragma once
// Whether a window can be seen, from its frame clock alone: for a compositor that tells nothing
// else (Wayland on GTK before 4.12, which has no suspended state). A Wayland client draws a frame,
// hands it over and asks to be told when to draw the next (a frame callback). A compositor sends
// that callback when the surface is painted on an output, so it holds it back while the surface
// is on no output, for instance minimised: a frame handed over and not answered for a while means
// the window cannot be seen, and the next answer, or the next tick of the frame clock, that it can.
//
// A window that draws nothing asks for nothing, and nothing is held back from it: it counts as
// seen. Once a frame is answered the window is seen again until a later frame waits too long.
#include <chrono>
#include <optional>

namespace veloran::shell::gtk::policy {

class FrameSight {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a frame may wait for its callback before the window counts as out of sight: long
  // past a frame of the slowest output (some 50 ms), short enough for the page to hide at once.
  static constexpr std::chrono::milliseconds kPatience{500};

  // The frame clock ran at `now`, which it does only when the compositor answered the last frame
  // (GTK holds the clock still while a callback is awaited). `drew`: this tick handed a new frame
  // over, whose answer is awaited from now on.
  void ticked(Clock::time_point now, bool drew);
  // The compositor answered the frame awaited (it told when it showed it), with no tick since.
  void answered();
  // When to ask `due` next: a frame awaits its answer and the window still counts as seen.
  std::optional<Clock::time_point> due() const;
  // At or after due(): the awaited frame is still unanswered, so the window counts as out of
  // sight when it has waited kPatience. Returns whether it is out of sight.
  bool check(Clock::time_point now);

  bool hidden() const { return hidden_; }

 private:
  std::optional<Clock::time_point> awaited_since_;
  bool hidden_ = false;
};

}  // namespace veloran::shell::gtk::policy
