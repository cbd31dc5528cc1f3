/*
 * Tracks the current match as a signed step count from the first one. User actions change the
 * count and return the engine's next task; counted() later supplies the total, from which
 * current() and label() are worked out.
 */
#include "shell/find_in_page.hpp"

#include <utility>

namespace veloran::shell {

FindStep FindInPage::search(std::string text) {
  text_ = std::move(text);
  known_ = false;
  steps_ = 0;
  if (text_.empty()) return FindStep::Clear;
  return asked(FindStep::Search);
}

FindStep FindInPage::step(bool forward) {
  if (text_.empty()) return FindStep::None;
  // Searching afresh here also keeps a zero total away from the remainder below.
  if (known_ && total_ == 0) return search(text_);
  steps_ += forward ? 1 : -1;
  // Kept within one round of the matches once they are known, so it never runs away.
  if (known_ && total_ <= kMostCountedMatches) steps_ %= static_cast<std::int64_t>(total_);
  return asked(forward ? FindStep::Next : FindStep::Previous);
}

FindStep FindInPage::next() { return step(true); }

FindStep FindInPage::previous() { return step(false); }

FindStep FindInPage::close() {
  awaiting_ = 0;
  known_ = false;
  steps_ = 0;
  return FindStep::Clear;
}

void FindInPage::counted(unsigned matches) {
  if (awaiting_ == 0) return;  // asked before the bar closed or the page changed
  // After a search and one step two answers are due: the first only lowers the count to 1, the
  // second sets the total.
  if (--awaiting_ != 0) return;
  known_ = true;
  total_ = matches;
}

unsigned FindInPage::current() const {
  if (text_.empty() || !known_ || total_ == 0 || total_ > kMostCountedMatches) return 0;
  const auto total = static_cast<std::int64_t>(total_);
  // One step back from the first of 5: -1 % 5 is -1, plus 5 is 4, so match 5.
  return static_cast<unsigned>(((steps_ % total) + total) % total + 1);
}

std::string FindInPage::label() const {
  if (text_.empty() || !known_) return "";
  if (total_ == 0) return "No results";
  if (total_ > kMostCountedMatches) {
    return "More than " + std::to_string(kMostCountedMatches) + " matches";
  }
  return std::to_string(current()) + " of " + std::to_string(total_);
}

}  // namespace veloran::shell
