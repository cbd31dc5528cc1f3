#pragma once
// When the print dialog opens. The engine asks for it on every print() of every document in the
// page, frames of other sites included, and the dialog is modal: a frame could open it again and
// again with no user behind it. So a page's print opens it only for the top-level document (or a
// document of its origin), once per press the top-level document saw (the rule of the mail and
// phone hand-offs), never while a dialog is open and not within a few seconds of the last one.
// The user's own command (Ctrl+P, the menu's Print) needs no press and waits for nothing, but
// never opens a second dialog over the first either.
#include <chrono>
#include <optional>

#include "shell/window/navigation.hpp"

namespace veloran::shell {

struct PrintRequest {
  enum class From {
    User,  // the window's command
    Page,  // a document's print()
  };
  From from = From::Page;
  // For a page's print: the document that called print() counts as the top-level document (it
  // is that document, or one of its origin: see of_top_document_origin). False when the back end
  // could not tell which document called.
  bool top_document = false;
};

class PrintGate {
 public:
  using Clock = std::chrono::steady_clock;
  // The least time from the end of one dialog to the next a page opens.
  static constexpr std::chrono::seconds kPause{3};

  // The top-level document saw the user press something.
  void pressed(Clock::time_point now) { presses_.pressed(now); }
  // A new top-level document: the old one's press goes with it (a dialog still open stays so).
  void reset() { presses_.reset(); }
  // Whether the dialog opens for `request`; when it does, it counts as open until finished().
  // A page's print uses up the press it had, whether the dialog opens or not.
  bool open(const PrintRequest& request, Clock::time_point now);
  // The dialog is closed, and what it printed is done.
  void finished(Clock::time_point now);

 private:
  HandOffGate presses_;
  bool open_ = false;
  std::optional<Clock::time_point> last_finished_;
};

}  // namespace veloran::shell
