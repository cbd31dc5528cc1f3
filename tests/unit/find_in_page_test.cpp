// Find in page: what the bar shows and what the page's side is asked, after what the user did and
// what the page's side answered; and the marks drawn from its numbers.
#include "shell/window/find_in_page.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <string>
#include <vector>

namespace veloran::shell {
namespace {

// One entry in the script of a test. The text matters only for Type and the answer only for
// Answer; the default initialisers let the other kinds be written with their kind alone.
struct Op {
  enum Kind { Type, Next, Previous, Close, Answer, Forget } kind;
  std::string text = {};
  FindAnswer answer = {};
};

Op type(std::string text) { return {Op::Type, std::move(text)}; }
// The page's side answers `total` matches, the current one being `current`.
Op answer(unsigned total, unsigned current) { return {Op::Answer, {}, {total, current}}; }
const Op next{Op::Next};
const Op previous{Op::Previous};
const Op close{Op::Close};
const Op forget{Op::Forget};

// Runs the ops; the step the last user op gave.
FindStep run(FindInPage& find, const std::vector<Op>& ops) {
  // Stays None if no user op runs. Answers and forgetting ask nothing of the page's side, so they
  // leave the last step as it was.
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
      case Op::Answer:
        find.answered(op.answer);
        break;
      case Op::Forget:
        find.forget_answers();
        break;
    }
  }
  return last;
}

// Each step sent to the page's side awaits one answer, and answers are matched to steps by
// counting. After "a", "al" and "alp" three are due, so two answers still leave the label empty.
// After an answer, next and previous move the shown number at once, from "3 of 3" to "1 of 3" for
// instance, and the answer to that step then replaces it.
TEST(FindInPage, LabelIndexAndStepsFollowTheUserAndTheAnswers) {
  const struct {
    const char* what;
    std::vector<Op> ops;
    // Refine goes on from the current match and needs an answer that found something, plus a text
    // that extends or shortens the last one. Otherwise the step is Search, from the top. Next also
    // becomes Search when the last answer was no match.
    FindStep step;
    const char* label;
    // Counted from 1. It is 0 when no match can be named: before an answer, with no result, after
    // closing, or with more than 1000 matches.
    unsigned current;
  } cases[] = {
      {"nothing typed", {}, FindStep::None, "", 0},
      {"typed, not answered yet", {type("alpha")}, FindStep::Search, "", 0},
      {"the answer shows", {type("alpha"), answer(3, 1)}, FindStep::Search, "1 of 3", 1},
      {"next shows the next match before its answer comes",
       {type("alpha"), answer(3, 1), next},
       FindStep::Next,
       "2 of 3",
       2},
      {"the answer to a step has the last word (the page changed)",
       {type("alpha"), answer(3, 1), next, answer(4, 3)},
       FindStep::Next,
       "3 of 4",
       3},
      {"next wraps past the last",
       {type("alpha"), answer(3, 3), next},
       FindStep::Next,
       "1 of 3",
       1},
      {"previous wraps before the first",
       {type("alpha"), answer(3, 1), previous},
       FindStep::Previous,
       "3 of 3",
       3},
      {"next then previous is back",
       {type("alpha"), answer(3, 1), next, answer(3, 2), previous},
       FindStep::Previous,
       "1 of 3",
       1},
      {"one match stays the current",
       {type("alpha"), answer(1, 1), next},
       FindStep::Next,
       "1 of 1",
       1},
      {"steps while the answer is on its way show once the last answer comes",
       {type("alpha"), next, next, answer(3, 1), answer(3, 2), answer(3, 3)},
       FindStep::Next,
       "3 of 3",
       3},
      {"no match", {type("zzz"), answer(0, 0)}, FindStep::Search, "No results", 0},
      {"next after no match searches anew",
       {type("zzz"), answer(0, 0), next},
       FindStep::Search,
       "",
       0},
      {"typing on goes on from the current match",
       {type("al"), answer(5, 2), type("alp")},
       FindStep::Refine,
       "",
       0},
      {"taking a letter back goes on from the current match too",
       {type("alp"), answer(2, 2), type("al")},
       FindStep::Refine,
       "",
       0},
      {"another text starts again from the top",
       {type("al"), answer(5, 2), type("beta")},
       FindStep::Search,
       "",
       0},
      {"typing on after no match starts from the top",
       {type("zz"), answer(0, 0), type("zzz")},
       FindStep::Search,
       "",
       0},
      {"typing on before the answer came starts from the top",
       {type("a"), type("al")},
       FindStep::Search,
       "",
       0},
      {"only the answer to the latest step counts",
       {type("a"), type("al"), type("alp"), answer(9, 1), answer(6, 1)},
       FindStep::Search,
       "",
       0},
      {"the latest answer shows",
       {type("a"), type("al"), answer(9, 1), answer(4, 2)},
       FindStep::Search,
       "2 of 4",
       2},
      {"as many as are counted",
       {type("e"), answer(kMostCountedMatches, 1)},
       FindStep::Search,
       "1 of 1000",
       1},
      {"one more than counted",
       {type("e"), answer(kMostCountedMatches + 1, 5)},
       FindStep::Search,
       "More than 1000 matches",
       0},
      {"the largest number",
       {type("e"), answer(UINT_MAX, 7), next, answer(UINT_MAX, 8)},
       FindStep::Next,
       "More than 1000 matches",
       0},
      {"emptied text ends the search",
       {type("alpha"), answer(3, 1), type("")},
       FindStep::Clear,
       "",
       0},
      {"no step without text", {type(""), next}, FindStep::None, "", 0},
      {"no step back without text", {previous}, FindStep::None, "", 0},
      {"closed: the marks go", {type("alpha"), answer(3, 1), close}, FindStep::Clear, "", 0},
      {"an answer after closing counts no more",
       {type("alpha"), close, answer(3, 1)},
       FindStep::Clear,
       "",
       0},
      {"reopened: the same text searched again from the top",
       {type("alpha"), answer(3, 2), close, type("alpha"), answer(2, 1)},
       FindStep::Search,
       "1 of 2",
       1},
      {"answers that will not come are forgotten",
       {type("alpha"), forget, type("alpha"), answer(3, 1)},
       FindStep::Search,
       "1 of 3",
       1},
      {"an answer nobody waits for is ignored",
       {type("alpha"), answer(3, 1), answer(7, 2)},
       FindStep::Search,
       "1 of 3",
       1},
  };
  for (const auto& c : cases) {
    // Each script starts from a fresh object, since text and awaited answers would otherwise carry
    // over.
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
  // An answer left at its defaults means that nothing was found, which differs from an answer
  // without a count.
  find.answered({});
  EXPECT_TRUE(find.no_results());
  // Closing ends the search but not the text: the text stays readable, while the failure is no
  // longer reported.
  find.close();
  EXPECT_EQ(find.text(), "zzz");
  EXPECT_FALSE(find.no_results());
  find.search("");
  // Emptying the text asks for no count, so this answer must not bring the failure back.
  find.answered({});
  EXPECT_FALSE(find.no_results()) << "an empty text matches nothing and is no failure";
}

// Follows the open and closed bar around the search. A step is asked only while the bar is open:
// typing or loading a page while it is closed gives None. A replaced page first has its awaited
// answers forgotten, and once the new page has loaded the kept text is searched again as Refine.
TEST(FindInPage, TheBarSearchesWhileOpenAndDrawsOnlyTheLatestAnswer) {
  // Each row: what happens to the bar, the step the last of it asks, and what follows from it.
  enum What { Show, Hide, Type, Load, Answer, Forget };
  const struct {
    const char* what;
    std::vector<std::pair<What, unsigned>> ops;  // Answer: that many matches, the first current
    FindStep step;                               // of the last op that asks
    bool drawn;                                  // whether the last answer's marks are drawn
    // In these rows it is true just where the bar is open, has a text and awaits no answer. So it
    // is false between loading a new page and the answer about it.
    bool marks_follow;                           // whether marks the page sends by itself are drawn
  } cases[] = {
      {"opened on an empty entry clears the marks", {{Show, 0}}, FindStep::Clear, false, false},
      {"a text typed while closed is not searched", {{Type, 0}}, FindStep::None, false, false},
      {"opened, typed, answered",
       {{Show, 0}, {Type, 0}, {Answer, 3}},
       FindStep::Search,
       true,
       true},
      {"opened again asks nothing",
       {{Show, 0}, {Type, 0}, {Answer, 3}, {Show, 0}},
       FindStep::None,
       false,
       true},
      {"an answer after the bar closed is not drawn",
       {{Show, 0}, {Type, 0}, {Hide, 0}, {Answer, 3}},
       FindStep::Clear,
       false,
       false},
      {"closed twice clears once",
       {{Show, 0}, {Type, 0}, {Hide, 0}, {Hide, 0}},
       FindStep::None,
       false,
       false},
      {"an answer about the page before it was replaced is not drawn",
       {{Show, 0}, {Type, 0}, {Forget, 0}, {Answer, 3}},
       FindStep::Search,
       false,
       true},
      {"the new page is searched once loaded",
       {{Show, 0}, {Type, 0}, {Answer, 3}, {Forget, 0}, {Load, 0}},
       FindStep::Refine,
       false,
       false},
      {"and its answer drawn",
       {{Show, 0}, {Type, 0}, {Answer, 3}, {Forget, 0}, {Load, 0}, {Answer, 2}},
       FindStep::Refine,
       true,
       true},
      {"a page loaded while closed is not searched",
       {{Show, 0}, {Type, 0}, {Answer, 3}, {Hide, 0}, {Load, 0}},
       FindStep::None,
       false,
       false},
  };
  for (const auto& c : cases) {
    FindInPage find;
    FindStep step = FindStep::None;
    bool drawn = false;
    for (const auto& [what, n] : c.ops) {
      // Reset before each op, so only an answer that comes last can leave it true. Opening the bar
      // again after a drawn answer therefore ends with false.
      drawn = false;
      switch (what) {
        case Show:
          step = find.show("");
          break;
        case Hide:
          // The first call on an open bar gives Clear and a second one None, so the marks are not
          // cleared twice.
          step = find.hide();
          break;
        case Type:
          step = find.typed("alpha");
          break;
        case Load:
          step = find.loaded();
          break;
        case Answer:
          // The first match is the current one, and with no matches the current is 0, so it never
          // exceeds the total.
          drawn = find.answered({n, n != 0 ? 1u : 0u});
          break;
        case Forget:
          // Asks nothing, so the step keeps the value of the op before it.
          find.forget_answers();
          break;
      }
    }
    EXPECT_EQ(step, c.step) << c.what;
    EXPECT_EQ(drawn, c.drawn) << c.what;
    EXPECT_EQ(find.marks_follow(), c.marks_follow) << c.what;
  }
}

// A missing total means "found, but not counted". The label stays empty and no failure shows, yet
// Next still steps, where after a counted zero it would search anew.
TEST(FindInPage, AnEngineThatDoesNotCountStillStepsAndSaysNothing) {
  FindInPage find;
  EXPECT_EQ(find.search("alpha"), FindStep::Search);
  find.answered({std::nullopt, 0});
  EXPECT_EQ(find.label(), "");
  EXPECT_EQ(find.current(), 0u);
  EXPECT_FALSE(find.no_results());
  EXPECT_EQ(find.next(), FindStep::Next);
  find.answered({std::nullopt, 0});
  EXPECT_EQ(find.search("alph"), FindStep::Refine) << "found: typing back keeps to the match";
  // A total of 0 is a real count, unlike a missing one, so this now reports the failure.
  find.answered({0, 0});
  EXPECT_TRUE(find.no_results());
  EXPECT_EQ(find.label(), "No results");
}

// Shift turns a step round for Enter and for Again alike, and makes no difference to Escape or to
// other keys.
TEST(FindBarKeys, EnterStepsShiftEnterStepsBackEscapeCloses) {
  const struct {
    FindKey key;
    bool shift;
    FindBarDoes does;
  } cases[] = {
      {FindKey::Enter, false, FindBarDoes::Next},    {FindKey::Enter, true, FindBarDoes::Previous},
      {FindKey::Again, false, FindBarDoes::Next},    {FindKey::Again, true, FindBarDoes::Previous},
      {FindKey::Escape, false, FindBarDoes::Close},  {FindKey::Escape, true, FindBarDoes::Close},
      {FindKey::Other, false, FindBarDoes::Nothing}, {FindKey::Other, true, FindBarDoes::Nothing},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_bar_key(c.key, c.shift), c.does)
        << static_cast<int>(c.key) << " shift " << c.shift;
  }
}

// The view is 400 by 300. Marks are scaled first, then cut to it: one at -10, -5 of 20 by 10 ends
// at 10, 5 and so becomes 0, 0, 10, 5. Marks that only touch an edge from outside, such as one
// starting at x 400, are left out, as are those with no positive size.
TEST(FindInPage, MarksAreScaledCutToTheViewAndTheCurrentComesLast) {
  // Coordinates that are not finite drop the whole mark. Even an infinite width is not cut to the
  // view's edge.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* what;
    // A flat list with five numbers for each mark: x, y, width, height and 1 for the current match
    // or else 0. A tail of fewer than five is ignored, and the marks before it are kept.
    std::vector<double> numbers;
    // Multiplies position and size alike, so 10, 20, 30, 8 at zoom 2 becomes 20, 40, 60, 16. With
    // a zoom of 0 nothing is drawn.
    double zoom;
    // In drawing order. Marks of the current match move to the end, where later ones would not
    // cover them, and within both groups the given order stays. Several marks can belong to the
    // current match.
    std::vector<FindMark> marks;
  } cases[] = {
      {"none", {}, 1, {}},
      {"one", {10, 20, 30, 8, 0}, 1, {{10, 20, 30, 8, false}}},
      {"scaled by the zoom", {10, 20, 30, 8, 1}, 2, {{20, 40, 60, 16, true}}},
      {"the current drawn last, the others in order",
       {1, 1, 5, 5, 1, 2, 2, 5, 5, 0, 3, 3, 5, 5, 1, 4, 4, 5, 5, 0},
       1,
       {{2, 2, 5, 5, false}, {4, 4, 5, 5, false}, {1, 1, 5, 5, true}, {3, 3, 5, 5, true}}},
      {"cut at the view's edges",
       {-10, -5, 20, 10, 0, 390, 290, 20, 20, 0},
       1,
       {{0, 0, 10, 5, false}, {390, 290, 10, 10, false}}},
      {"outside the view", {-50, 10, 20, 10, 0, 10, 300, 20, 10, 0, 400, 0, 5, 5, 0}, 1, {}},
      {"empty", {10, 10, 0, 10, 0, 10, 10, 10, 0, 0, 10, 10, -4, 10, 0}, 1, {}},
      {"not numbers", {nan, 10, 10, 10, 0, 10, inf, 10, 10, 0, 10, 10, inf, 10, 0}, 1, {}},
      {"an incomplete last mark", {10, 20, 30, 8, 0, 1, 2, 3}, 1, {{10, 20, 30, 8, false}}},
      {"no zoom", {10, 20, 30, 8, 0}, 0, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_marks(c.numbers, c.zoom, 400, 300), c.marks) << c.what;
  }
}

}  // namespace
}  // namespace veloran::shell
