/*
 * Keeps the start of one wait: a tick that drew begins it, an answer or an idle tick ends it, and
 * check turns a wait of kPatience into hidden.
 */
#include "shell/gtk/policy/frame_sight.hpp"

namespace veloran::shell::gtk::policy {

void FrameSight::ticked(Clock::time_point now, bool drew) {
  hidden_ = false;
  if (drew) {
    awaited_since_ = now;
  } else {
    awaited_since_.reset();
  }
}

void FrameSight::answered() {
  hidden_ = false;
  awaited_since_.reset();
}

std::optional<FrameSight::Clock::time_point> FrameSight::due() const {
  // Once hidden there is no next deadline, so a caller has nothing left to poll for.
  if (hidden_ || !awaited_since_) return std::nullopt;
  return *awaited_since_ + kPatience;
}

bool FrameSight::check(Clock::time_point now) {
  if (awaited_since_ && now - *awaited_since_ >= kPatience) hidden_ = true;
  return hidden_;
}

}  // namespace veloran::shell::gtk::policy
