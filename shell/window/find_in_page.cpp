/*
 * Keeps the find bar's state between the user's keys and the engine's answers, and works out where
 * to draw the match marks. Each search or step returns what the engine should do next; answered
 * then takes in the count and position that label and current read. The searched text outlives
 * closing, while the results do not.
 */
#include "shell/window/find_in_page.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace veloran::shell {

FindBarDoes find_bar_key(FindKey key, bool shift) {
  switch (key) {
    case FindKey::Enter:
      return shift ? FindBarDoes::Previous : FindBarDoes::Next;
    case FindKey::Again:
      return shift ? FindBarDoes::Previous : FindBarDoes::Next;
    case FindKey::Escape:
      return FindBarDoes::Close;
    default:
      return FindBarDoes::Nothing;
  }
}

FindStep FindInPage::show(std::string text) {
  if (showing_) return FindStep::None;
  showing_ = true;
  return search(std::move(text));
}

FindStep FindInPage::hide() {
  if (!showing_) return FindStep::None;
  showing_ = false;
  return close();
}

// With matches for "ca", typing "cat" refines, while "dog" searches afresh. An unknown total also
// allows refining, since an empty optional differs from 0; a known total of 0 does not.
FindStep FindInPage::search(std::string text) {
  // Typing on (or taking a letter back) keeps to the current match while it still matches, as
  // browsers do; any other text starts from the top of the page.
  const bool refined = known_ && total_ != 0u && !text_.empty() && !text.empty() &&
                       (text.starts_with(text_) || text_.starts_with(text));
  text_ = std::move(text);
  known_ = false;
  current_ = 0;
  if (text_.empty()) return FindStep::Clear;
  return asked(refined ? FindStep::Refine : FindStep::Search);
}

FindStep FindInPage::step(bool forward) {
  if (text_.empty()) return FindStep::None;
  // There is no match to step from, so the same text is searched again in case the page has
  // changed.
  if (known_ && total_ == 0u) return search(text_);
  // Moves the shown position at once, wrapping round: of 5 matches, 5 goes forward to 1 and 1 goes
  // back to 5.
  if (known_ && total_ && current_ != 0) {
    if (forward) {
      current_ = current_ == *total_ ? 1 : current_ + 1;
    } else {
      current_ = current_ == 1 ? *total_ : current_ - 1;
    }
  }
  return asked(forward ? FindStep::Next : FindStep::Previous);
}

FindStep FindInPage::next() { return step(true); }

FindStep FindInPage::previous() { return step(false); }

FindStep FindInPage::close() {
  // With the count at zero, an answer still on its way is ignored when it arrives.
  awaiting_ = 0;
  known_ = false;
  current_ = 0;
  return FindStep::Clear;
}

bool FindInPage::answered(FindAnswer answer) {
  if (awaiting_ == 0) return false;  // asked before the bar closed or the page changed
  // Only the last answer due is used: with two outstanding, the first belongs to an older request
  // and is dropped.
  if (--awaiting_ != 0) return false;
  known_ = true;
  total_ = answer.total;
  // A position beyond the total, or one without a total, is stored as 0, meaning not known.
  current_ = answer.total && answer.current <= *answer.total ? answer.current : 0;
  return showing_;
}

unsigned FindInPage::current() const {
  if (text_.empty() || !known_ || !total_ || *total_ > kMostCountedMatches) return 0;
  return current_;
}

std::string FindInPage::label() const {
  if (text_.empty() || !known_ || !total_) return "";
  if (*total_ == 0) return "No results";
  if (*total_ > kMostCountedMatches) {
    return "More than " + std::to_string(kMostCountedMatches) + " matches";
  }
  return std::to_string(current()) + " of " + std::to_string(*total_);
}

// Each group of numbers holds left, top, width, height and a current flag, in page units. At zoom
// 1.25, left 80 and width 40 span 100 to 150; a view 120 wide clips that to a width of 20.
std::vector<FindMark> find_marks(std::span<const double> numbers, double zoom, double width,
                                 double height) {
  std::vector<FindMark> marks;
  // Written as a negation so that NaN is turned away too.
  if (!(zoom > 0) || !std::isfinite(zoom)) return marks;
  // An incomplete group at the end is not read.
  for (std::size_t i = 0; i + kFindMarkFields <= numbers.size(); i += kFindMarkFields) {
    const double left = numbers[i] * zoom, top = numbers[i + 1] * zoom;
    const double right = left + numbers[i + 2] * zoom, bottom = top + numbers[i + 3] * zoom;
    if (!std::isfinite(left) || !std::isfinite(top) || !std::isfinite(right) ||
        !std::isfinite(bottom)) {
      continue;
    }
    const double x0 = std::max(left, 0.0), y0 = std::max(top, 0.0);
    const double x1 = std::min(right, width), y1 = std::min(bottom, height);
    if (x1 <= x0 || y1 <= y0) continue;
    marks.push_back({x0, y0, x1 - x0, y1 - y0, numbers[i + 4] != 0});
  }
  // Puts the current match last, so that drawing in order paints it over its neighbours; the
  // others keep their order.
  std::stable_partition(marks.begin(), marks.end(), [](const FindMark& m) { return !m.current; });
  return marks;
}

}  // namespace veloran::shell
