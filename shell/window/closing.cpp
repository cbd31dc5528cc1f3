/*
 * Decides, event by event, whether a window is asked, closed or left alone, and when the whole
 * application may quit. The map phases_ holds the windows with a close or quit under way; a window
 * without an entry is idle. A page's consent, a timeout and a lost page all end in let_go, which
 * either closes the one window or moves a running quit on to the next.
 */
#include "shell/window/closing.hpp"

#include <algorithm>

namespace veloran::shell {
namespace {

CloseStep step(CloseStep::Kind kind, std::string_view label = {}) {
  return CloseStep{kind, std::string(label)};
}

}  // namespace

CloseStep Closing::close_window(std::string_view label, bool page_answers) {
  // An entry of any phase blocks a second close, so a page is not asked twice.
  if (quit_done_ || phases_.find(label) != phases_.end()) return step(CloseStep::Kind::None);
  if (!page_answers) return step(CloseStep::Kind::Close, label);
  phases_.emplace(std::string(label), Phase::Asked);
  return step(CloseStep::Kind::Ask, label);
}

CloseStep Closing::quit(const std::vector<Window>& windows) {
  if (quit_done_ || quitting_) return step(CloseStep::Kind::None);
  quitting_ = true;
  to_quit_ = windows;
  return next_for_quit();
}

// Walks the list from the start each time, skipping windows that have let go, and stops at the
// first one still owing an answer. A window already asked by its own close is waited for, not
// asked again. An empty list quits at once.
CloseStep Closing::next_for_quit() {
  for (const Window& w : to_quit_) {
    const auto it = phases_.find(w.label);
    if (it != phases_.end()) {
      if (it->second == Phase::LetGo) continue;
      return step(CloseStep::Kind::None);  // its page is still to answer
    }
    if (!w.page_answers) {
      phases_.emplace(w.label, Phase::LetGo);
      continue;
    }
    phases_.emplace(w.label, Phase::Asked);
    return step(CloseStep::Kind::Ask, w.label);
  }
  quitting_ = false;
  quit_done_ = true;
  to_quit_.clear();
  return step(CloseStep::Kind::Quit);
}

bool Closing::in_quit(std::string_view label) const {
  return quitting_ && std::any_of(to_quit_.begin(), to_quit_.end(),
                                  [&](const Window& w) { return w.label == label; });
}

CloseStep Closing::let_go(std::string_view label) {
  const auto it = phases_.find(label);
  if (it == phases_.end() || it->second == Phase::LetGo) return step(CloseStep::Kind::None);
  // During a quit the window stays open, marked LetGo, because a later page may still answer
  // "stay".
  if (in_quit(label)) {
    it->second = Phase::LetGo;
    return next_for_quit();
  }
  phases_.erase(it);
  return step(CloseStep::Kind::Close, label);
}

// Dropping the LetGo entries makes those windows closable again. Entries still waiting for an
// answer stay, so a close begun separately goes on.
void Closing::end_quit() {
  for (const Window& w : to_quit_) {
    const auto it = phases_.find(w.label);
    if (it != phases_.end() && it->second == Phase::LetGo) phases_.erase(it);
  }
  to_quit_.clear();
  quitting_ = false;
}

CloseStep Closing::page_let_go(std::string_view label) { return let_go(label); }

void Closing::question_shown(std::string_view label) {
  const auto it = phases_.find(label);
  if (it != phases_.end() && it->second == Phase::Asked) it->second = Phase::Questioned;
}

CloseStep Closing::question_answered(std::string_view label, bool leave) {
  const auto it = phases_.find(label);
  if (it == phases_.end() || it->second != Phase::Questioned) return step(CloseStep::Kind::None);
  if (leave) return let_go(label);
  phases_.erase(it);
  if (in_quit(label)) end_quit();
  return step(CloseStep::Kind::None);
}

// Only Asked counts: once the question is up, a late timer changes nothing.
CloseStep Closing::time_up(std::string_view label) {
  const auto it = phases_.find(label);
  if (it == phases_.end() || it->second != Phase::Asked) return step(CloseStep::Kind::None);
  return let_go(label);
}

// Unlike a timeout, this also ends an open question, as its page no longer exists.
CloseStep Closing::page_gone(std::string_view label) {
  if (!asking(label)) return step(CloseStep::Kind::None);
  return let_go(label);
}

CloseStep Closing::window_gone(std::string_view label) {
  if (const auto it = phases_.find(label); it != phases_.end()) phases_.erase(it);
  if (!quitting_) return step(CloseStep::Kind::None);
  // The quit may have been waiting for this very window, so it has to be resumed without it.
  std::erase_if(to_quit_, [&](const Window& w) { return w.label == label; });
  return next_for_quit();
}

bool Closing::asking(std::string_view label) const {
  const auto it = phases_.find(label);
  return it != phases_.end() && it->second != Phase::LetGo;
}

}  // namespace veloran::shell
