// Find in page: what the bar shows and what the engine is asked, after what the user did and what
// the engine answered.
#include "shell/find_in_page.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace veloran::shell {
namespace {

// Drives a FindInPage through scripted user actions and engine answers, then checks the step it
// asks of the engine, its label and the number of the current match. `run` feeds the ops of a case
// to the object in order, and a table compares the outcome. Each request to the engine leaves one
// answer outstanding and only the answer to the latest one sets the count, so the number and place
// of the count ops matter as much as what the user did. A last test follows the kept text and the
// no-results state by hand.
struct Op {
  enum Kind { Type, Next, Previous, Close, Count, Forget } kind;
  // Only a Type op reads the text and only a Count op the matches, so the constants below leave
  // both at their defaults.
  std::string text = {};
  unsigned matches = 0;
};

Op type(std::string text) { return {Op::Type, std::move(text)}; }
Op count(unsigned matches) { return {Op::Count, {}, matches}; }
const Op next{Op::Next};
const Op previous{Op::Previous};
const Op close{Op::Close};
const Op forget{Op::Forget};

// Runs the ops; the step the last user op gave.
FindStep run(FindInPage& find, const std::vector<Op>& ops) {
  // Stays None when the list holds no user op, as in the case where nothing is typed.
  FindStep last = FindStep::None;
  for (const Op& op : ops) {
    switch (op.kind) {
      case Op::Type:
        last = find.search(op.text);
        break;
      case Op::Next:
        last = find.next();
        break;
      case Op::Previous:
        last = find.previous();
        break;
      case Op::Close:
        last = find.close();
        break;
      // An answer gives no step, so `last` keeps that of the user op before it: alpha followed by
      // a count of 3 still yields Search.
      case Op::Count:
        find.counted(op.matches);
        break;
      // Stops waiting for outstanding answers. Without it, in alpha, forget, alpha, count 3, the
      // count would pass for the answer to the first search and the label would stay empty.
      case Op::Forget:
        find.forget_answers();
        break;
    }
  }
  return last;
}

// In the row with alpha, next, next, the engine is asked three times, so the first two counts of 3
// are passed over and the third shows 3 of 3. Once a count is known, a further step moves the
// label at once, from 1 of 3 to 2 of 3, without waiting for its own answer.
TEST(FindInPage, LabelIndexAndEngineStepsFollowTheUserAndTheCounts) {
  const struct {
    const char* what;
    std::vector<Op> ops;
    FindStep step;
    const char* label;
    // 0 whenever no match is numbered: before the count arrives, with no results, after closing,
    // and when more than kMostCountedMatches are found.
    unsigned current;
  } cases[] = {
      {"nothing typed", {}, FindStep::None, "", 0},
      {"typed, not counted yet", {type("alpha")}, FindStep::Search, "", 0},
      {"a new search starts at the first match",
       {type("alpha"), count(3)},
       FindStep::Search,
       "1 of 3",
       1},
      {"next", {type("alpha"), count(3), next, count(3)}, FindStep::Next, "2 of 3", 2},
      {"next wraps past the last",
       {type("alpha"), count(3), next, count(3), next, count(3), next, count(3)},
       FindStep::Next,
       "1 of 3",
       1},
      {"previous wraps before the first",
       {type("alpha"), count(3), previous, count(3)},
       FindStep::Previous,
       "3 of 3",
       3},
      {"next then previous is back",
       {type("alpha"), count(3), next, count(3), previous, count(3)},
       FindStep::Previous,
       "1 of 3",
       1},
      {"one match stays the current",
       {type("alpha"), count(1), next, count(1)},
       FindStep::Next,
       "1 of 1",
       1},
      {"a step while the count is on its way shows once it comes",
       {type("alpha"), next, next, count(3), count(3), count(3)},
       FindStep::Next,
       "3 of 3",
       3},
      {"the known count shows while the step's count is on its way",
       {type("alpha"), count(3), next},
       FindStep::Next,
       "2 of 3",
       2},
      {"no match", {type("zzz"), count(0)}, FindStep::Search, "No results", 0},
      {"next after no match searches anew", {type("zzz"), count(0), next}, FindStep::Search, "", 0},
      {"a new text starts again at the first match",
       {type("al"), count(5), next, count(5), type("alpha")},
       FindStep::Search,
       "",
       0},
      {"only the answer to the latest count counts",
       {type("a"), type("al"), type("alp"), count(9), count(6)},
       FindStep::Search,
       "",
       0},
      {"the latest answer shows",
       {type("a"), type("al"), count(9), count(4)},
       FindStep::Search,
       "1 of 4",
       1},
      {"as many as are counted",
       {type("e"), count(kMostCountedMatches)},
       FindStep::Search,
       "1 of 1000",
       1},
      {"one more than counted",
       {type("e"), count(kMostCountedMatches + 1)},
       FindStep::Search,
       "More than 1000 matches",
       0},
      {"the engine's largest number",
       {type("e"), count(UINT_MAX), next, count(UINT_MAX)},
       FindStep::Next,
       "More than 1000 matches",
       0},
      {"emptied text ends the search", {type("alpha"), count(3), type("")}, FindStep::Clear, "", 0},
      {"no step without text", {type(""), next}, FindStep::None, "", 0},
      {"no step back without text", {previous}, FindStep::None, "", 0},
      {"closed: the highlight goes", {type("alpha"), count(3), close}, FindStep::Clear, "", 0},
      {"an answer after closing counts no more",
       {type("alpha"), close, count(3)},
       FindStep::Clear,
       "",
       0},
      {"reopened: the same text searched again",
       {type("alpha"), count(3), close, type("alpha"), count(2)},
       FindStep::Search,
       "1 of 2",
       1},
      {"answers that will not come are forgotten",
       {type("alpha"), forget, type("alpha"), count(3)},
       FindStep::Search,
       "1 of 3",
       1},
      {"an answer nobody waits for is ignored",
       {type("alpha"), count(3), count(7)},
       FindStep::Search,
       "1 of 3",
       1},
  };
  for (const auto& c : cases) {
    // A new object for each case, since an answer still outstanding from one row would swallow the
    // first count of the next.
    FindInPage find;
    EXPECT_EQ(run(find, c.ops), c.step) << c.what;
    EXPECT_EQ(find.label(), c.label) << c.what;
    EXPECT_EQ(find.current(), c.current) << c.what;
  }
}

TEST(FindInPage, TheTextStaysForTheNextOpeningAndNoResultsIsOnlyForACountedText) {
  FindInPage find;
  EXPECT_FALSE(find.no_results());
  find.search("zzz");
  EXPECT_FALSE(find.no_results()) << "not counted yet";
  find.counted(0);
  EXPECT_TRUE(find.no_results());
  // Closing drops the count but keeps the text, so zzz is there for the next opening without still
  // being reported as not found.
  find.close();
  EXPECT_EQ(find.text(), "zzz");
  EXPECT_FALSE(find.no_results());
  find.search("");
  find.counted(0);
  EXPECT_FALSE(find.no_results()) << "an empty text matches nothing and is no failure";
}

}  // namespace
}  // namespace veloran::shell
