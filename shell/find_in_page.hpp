#pragma once
// Find in page, as the find bar shows it: the text looked for, which match is the current one and
// how many there are ("2 of 5", "No results"), and what the engine is asked to do for each thing
// the user does. The engine finds and counts (case-insensitive, wrapping at either end of the
// page) but does not say which match it is on, so the index is kept here the way browsers show
// it: 1 on a new search, one on or back for each step, wrapping with the engine.
#include <cstdint>
#include <string>

namespace veloran::shell {

// The most matches counted; past it the bar says only that there are more.
inline constexpr unsigned kMostCountedMatches = 1000;

// What the engine does next.
enum class FindStep {
  None,      // nothing to look for
  Clear,     // the highlight goes: the search is over or its text is empty
  Search,    // a new search from the start: look for text() and count it
  Next,      // on to the next match of text(), and count again (the page may have changed)
  Previous,  // back to the previous match, and count again
};

class FindInPage {
 public:
  // The text typed: a new search, or the end of the search when it is empty.
  FindStep search(std::string text);
  // The next or previous match of the current text. With no text, nothing; with no match the
  // last time, a new search (the page may show the text by now).
  FindStep next();
  FindStep previous();
  // The bar closed: the highlight goes and the answers still on their way count no more. The
  // text stays for the next time the bar opens.
  FindStep close();

  // The engine's answer to one count: each Search, Next and Previous asks one, and the answers
  // come back in the order asked; only the answer to the latest counts. Above
  // kMostCountedMatches means more than that (the engine says so with its largest number).
  void counted(unsigned matches);
  // The answers still on their way will not come (the page was replaced, or its process ended).
  void forget_answers() { awaiting_ = 0; }

  const std::string& text() const { return text_; }
  // The current match, from 1, or 0 while the count is unknown, nothing matched or there were
  // too many to count.
  unsigned current() const;
  // "2 of 5", "No results", "More than 1000 matches", or nothing: no text, or no count yet.
  std::string label() const;
  // The text was counted and is nowhere in the page.
  bool no_results() const { return !text_.empty() && known_ && total_ == 0; }

 private:
  FindStep step(bool forward);
  FindStep asked(FindStep step) {
    ++awaiting_;
    return step;
  }

  std::string text_;
  bool known_ = false;      // text_ was counted
  unsigned total_ = 0;      // the last count of text_ answered
  std::int64_t steps_ = 0;  // steps on (positive) or back from the first match
  unsigned awaiting_ = 0;   // counts asked and not answered yet
};

}  // namespace veloran::shell
