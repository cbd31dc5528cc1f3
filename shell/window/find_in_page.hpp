#pragma once
// Find in page, as the find bar shows it: the text looked for, which match is the current one and
// how many there are ("2 of 5", "No results"), what the page's side is asked for each thing the
// user does, and the marks drawn over the page. The page's side finds and counts
// (core/find_text.hpp: case-insensitive, wrapping at either end of the page), keeps which match
// is the current one for its document, and answers with the count, the current match and where
// the matches show; it never selects or changes anything in the page, so the page's scripts
// learn nothing of the search.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veloran::shell {

// The most matches counted; past it the bar says only that there are more.
inline constexpr unsigned kMostCountedMatches = 1000;

// What the page's side does next.
enum class FindStep {
  None,      // nothing to look for
  Clear,     // the marks go: the search is over or its text is empty
  Search,    // a new text: search it from the start of the page
  Refine,    // the text grew or shrank: search it again from the current match on
  Next,      // on to the next match of text(), counting again (the page may have changed)
  Previous,  // back to the previous match, counting again
};

// One answer of the page's side (or of an engine's own find): plain facts about the text
// looked for.
struct FindAnswer {
  // Matches in the page (any number above kMostCountedMatches: more); none when the engine found
  // the text but does not count (the bar then says nothing but steps on all the same).
  std::optional<unsigned> total = 0;
  unsigned current = 0;  // the current one, from 1; 0 when there is none or it is not known
};

// What a key does: Enter in the bar's entry goes to the next match and Shift+Enter to the
// previous one, as Ctrl+G and Ctrl+Shift+G (Cmd+G, Cmd+Shift+G on macOS) do anywhere in the
// window; Escape in the entry closes the bar. Any other key is the entry's own.
enum class FindKey { Enter, Escape, Again, Other };
enum class FindBarDoes { Nothing, Next, Previous, Close };
FindBarDoes find_bar_key(FindKey key, bool shift);

class FindInPage {
 public:
  // The bar opened, `text` in its entry: searched again, unless the bar was open already.
  FindStep show(std::string text);
  // The bar closed (its close button, Escape): as close(), unless it was closed already.
  FindStep hide();
  bool showing() const { return showing_; }
  // The entry's text changed: searched while the bar is open.
  FindStep typed(std::string text) { return showing_ ? search(std::move(text)) : FindStep::None; }
  // A new document finished loading: searched again while the bar is open. (Once it commits, the
  // answers about the old one are void: forget_answers.)
  FindStep loaded() { return showing_ ? search(text_) : FindStep::None; }

  // The text typed: a new search, or the end of the search when it is empty.
  FindStep search(std::string text);
  // The next or previous match of the current text. With no text, nothing; with no match the
  // last time, a new search (the page may show the text by now).
  FindStep next();
  FindStep previous();
  // The bar closed: the marks go and the answers still on their way count no more. The text
  // stays for the next time the bar opens.
  FindStep close();

  // The answer to one step: each Search, Refine, Next and Previous asks one, and the answers come
  // back in the order asked; only the answer to the latest counts. Whether its marks are drawn:
  // it is the latest and the bar is open (otherwise the marks stay as they are).
  bool answered(FindAnswer answer);
  // Whether marks the page's side sends by itself (it scrolled, its viewport changed size) are
  // drawn: the bar is open, shows a text, and no answer is on its way.
  bool marks_follow() const { return showing_ && !awaiting() && !text_.empty(); }
  // The answers still on their way will not come (the page was replaced, or its process ended).
  void forget_answers() { awaiting_ = 0; }
  // Whether an answer is on its way: marks the page's side sends meanwhile are of an older step.
  bool awaiting() const { return awaiting_ != 0; }

  const std::string& text() const { return text_; }
  // The current match, from 1, or 0 while the count is unknown, nothing matched or there were
  // too many to count. A step shows the match it goes to before its answer comes.
  unsigned current() const;
  // "2 of 5", "No results", "More than 1000 matches", or nothing: no text, or no count yet.
  std::string label() const;
  // The text was counted and is nowhere in the page.
  bool no_results() const { return !text_.empty() && known_ && total_ == 0u; }
  // Whether the previous and next buttons can step: there is a text.
  bool can_step() const { return !text_.empty(); }

 private:
  FindStep step(bool forward);
  FindStep asked(FindStep step) {
    ++awaiting_;
    return step;
  }

  std::string text_;
  bool showing_ = false;               // the bar is open
  bool known_ = false;                 // text_ was answered
  std::optional<unsigned> total_ = 0;  // the last count of text_ answered, none when uncounted
  unsigned current_ = 0;               // the current match of that answer, moved by the steps since
  unsigned awaiting_ = 0;              // answers asked for and not come yet
};

// Whether the bar opens or closes with one thing the user did.
enum class FindBarChange {
  Stays,
  Opens,   // it shows, the focus in its entry
  Closes,  // it hides, the focus back on the page
};

// What the bar does, shows and asks after one thing the user or the page's side did.
struct FindUpdate {
  FindBarChange bar = FindBarChange::Stays;
  bool taken = false;              // a key: the bar's, which the entry does not see
  FindStep step = FindStep::None;  // what the page's side is asked, of `text`
  std::string text;
  bool marks = false;  // an answer: its marks are drawn (otherwise the marks stay as they are)
  std::string label;   // as FindInPage::label
  bool no_results = false;
  bool can_step = false;
  friend bool operator==(const FindUpdate&, const FindUpdate&) = default;
};

// A mark over the page, in the view's coordinates.
struct FindMark {
  double x = 0, y = 0, width = 0, height = 0;
  bool current = false;
  friend bool operator==(const FindMark&, const FindMark&) = default;
};

// The numbers the page's side gives per mark, in the page's viewport (CSS pixels): x, y, width,
// height, and 1 for a part of the current match, 0 for any other.
inline constexpr std::size_t kFindMarkFields = 5;

// The marks to draw over a view of `width` x `height` at `zoom`, from the page's side's numbers:
// scaled, cut to the view, and without those that are empty, outside it or not numbers at all
// (an incomplete last mark too). The current match's marks come last, so they are drawn on top.
std::vector<FindMark> find_marks(std::span<const double> numbers, double zoom, double width,
                                 double height);

}  // namespace veloran::shell
