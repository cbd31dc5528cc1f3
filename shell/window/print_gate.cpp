/*
 * Decides whether a print dialog may open, holding one flag from a granted request until the
 * dialog finishes.
 */
#include "shell/window/print_gate.hpp"

namespace veloran::shell {

bool PrintGate::open(const PrintRequest& request, Clock::time_point now) {
  if (request.from == PrintRequest::From::Page) {
    // Refused before the press is taken, so such a call leaves it unspent.
    if (!request.top_document) return false;
    const bool pressed = presses_.take(now);
    if (!pressed || open_) return false;
    if (last_finished_ && now - *last_finished_ < kPause) return false;
  } else if (open_) {
    return false;
  }
  open_ = true;
  return true;
}

void PrintGate::finished(Clock::time_point now) {
  open_ = false;
  last_finished_ = now;
}

}  // namespace veloran::shell
