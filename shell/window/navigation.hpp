#pragma once
// What becomes of a navigation of a window's top-level frame, by its address alone, which
// navigations may hand an address to the desktop, and when a frame's doing counts as the
// top-level document's.
#include <chrono>
#include <optional>
#include <string_view>

namespace veloran::shell {

enum class TopLevelNavigation {
  Load,     // an address the web view shows: it goes ahead
  HandOff,  // a mail or phone address: the page stays and the link opener gets the address
  Stay,     // any other scheme the web view cannot show (webcal:, sms:, ...): the page stays
};

// `local_scheme` is the scheme of the shell's own origin, which the web view shows too.
TopLevelNavigation top_level_navigation(std::string_view address, std::string_view local_scheme);

// A navigation of a window's top-level frame, as the back end sees it before it is made.
struct NavigationRequest {
  std::string_view address;           // where it goes
  bool user_gesture = false;          // the engine says the user's click or key started it
  std::string_view document_address;  // the committed address of the page it would replace
};

// What the back end does with it: the view goes ahead, or the navigation is not made.
enum class NavigationVerdict { Load, Refuse };

// The hand-offs one web view's navigations may make. The engine reports that a navigation came
// from a user's gesture, but not from which frame, and a frame of another origin inside the page
// can turn one click of its own into many navigations (of itself, of the top-level frame, of
// hidden frames, from timers a second later). So a hand-off needs a press the top-level document
// itself saw (a key or a pointer button; presses in a frame stay in the frame), and each press
// lends at most one hand-off, for a second.
class HandOffGate {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kLifetime{1000};

  // The top-level document saw the user press something.
  void pressed(Clock::time_point now) { press_ = now; }
  // A navigation wants to hand off: admitted once per press, while the press is fresh.
  bool take(Clock::time_point now);
  // A new document: nothing it did not see itself counts.
  void reset() { press_.reset(); }

 private:
  std::optional<Clock::time_point> press_;
};

// Whether what a document inside the page did (a print, the link under the pointer, a download
// it asked for) may count as the top-level document's own: only when it is of the origin of
// `top_document` (the top-level document's committed address), by which that document's
// standing goes. A frame of another origin has no standing with the shell, just as its own calls
// never reach it. `origin_or_address` is the document's origin as the engine serialises it, or
// an address in it; one that does not parse, or an opaque origin, never counts.
bool of_top_document_origin(std::string_view origin_or_address, std::string_view top_document);

}  // namespace veloran::shell
