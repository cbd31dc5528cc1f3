// Finding a text in the page's text: what matches (case, white space, invisible characters,
// characters of two code units) and which match is the current one after each step.
#include "core/find_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloran::find {
namespace {

// Two functions are pinned here by tables. find_matches turns a text and a needle into half-open
// [start, end) ranges, and choose_match picks an index into such a list. The ranges count UTF-16
// code units of the text as given, not of its folded form, so the needle "two alpha", nine units
// long, yields {0, 12} where the text has four units of white space between the words. Whole lists
// are compared, so the order and number of matches count as much as their places.
TEST(FindText, MatchesAsABrowsersFindBarDoes) {
  const struct {
    const char* what;
    std::u16string text;
    std::u16string needle;
    std::vector<Match> matches;
  } cases[] = {
      {"none", u"alpha beta", u"gamma", {}},
      {"an empty needle matches nothing", u"alpha", u"", {}},
      {"every match, in order", u"alpha one, Alpha two", u"alpha", {{0, 5}, {11, 16}}},
      {"any case on either side", u"ALPHA alpha", u"aLpHa", {{0, 5}, {6, 11}}},
      {"beyond ASCII", u"\u00c9t\u00e9 \u00e9T\u00c9", u"\u00e9t\u00e9", {{0, 3}, {4, 7}}},
      {"Greek final sigma folds as sigma", u"\u039f\u03a3", u"\u03bf\u03c2", {{0, 2}}},
      {"no overlaps", u"aaaa", u"aa", {{0, 2}, {2, 4}}},
      {"a run of white space is one space", u"two \n\t Alpha", u"two alpha", {{0, 12}}},
      {"a no-break space is white space", u"two\u00a0alpha", u"two alpha", {{0, 9}}},
      {"white space in the needle folds too", u"two alpha", u"two  \nalpha", {{0, 9}}},
      {"a soft hyphen inside a word is skipped", u"al\u00adpha", u"alpha", {{0, 6}}},
      {"and in the needle", u"alpha", u"al\u00adpha", {{0, 5}}},
      {"a needle of skipped characters only", u"al\u00adpha", u"\u00ad", {}},
      {"a character of two code units",
       u"x\U0001F600y \U0001F600",
       u"\U0001F600",
       {{1, 3}, {5, 7}}},
      {"Deseret capitals fold to their small letters", u"\U00010400", u"\U00010428", {{0, 2}}},
      {"a match across the text of two blocks (joined by a newline)",
       u"alpha\nbeta",
       u"alpha beta",
       {{0, 10}}},
      {"lone surrogates are characters of their own",
       u"\xd800"
       u"a\xdc00",
       u"a",
       {{1, 2}}},
  };
  // No row comes near the limit of 100, so matching is tested here apart from the limit. A failed
  // EXPECT_EQ lets the loop go on, and the row's text tells which one failed.
  for (const auto& c : cases) {
    EXPECT_EQ(find_matches(c.text, c.needle, 100), c.matches) << c.what;
  }
}

TEST(FindText, StopsAtTheMostAsked) {
  // The limit keeps the earliest matches: of those at 0, 2, 4 and 6, the first two remain.
  EXPECT_EQ(find_matches(u"a a a a", u"a", 2), (std::vector<Match>{{0, 1}, {2, 3}}));
  EXPECT_TRUE(find_matches(u"a a a a", u"a", 0).empty());
}

TEST(FindText, TheCurrentMatchFollowsTheStepFromTheAnchor) {
  // Matches starting at 10, 20 and 30.
  const std::vector<Match> three = {{10, 15}, {20, 25}, {30, 35}};
  const struct {
    const char* what;
    std::vector<Match> matches;
    Choice choice;
    // An offset in the text, compared with where matches start, while current is an index into
    // matches. FromAnchor accepts a match that starts right at the anchor, so 20 gives index 1.
    // After and Before are strict: After from 10 skips the match at 10 and gives index 1.
    std::size_t anchor;
    std::size_t current;
  } cases[] = {
      {"no match", {}, Choice::After, 0, kNoMatch},
      {"a new text: the first", three, Choice::First, 25, 0},
      {"refined: the current one still matches", three, Choice::FromAnchor, 20, 1},
      {"refined: the next one on", three, Choice::FromAnchor, 21, 2},
      {"refined past the last: wraps to the first", three, Choice::FromAnchor, 31, 0},
      {"next", three, Choice::After, 10, 1},
      {"next from between two", three, Choice::After, 25, 2},
      {"next wraps past the last", three, Choice::After, 30, 0},
      {"previous", three, Choice::Before, 30, 1},
      {"previous from between two", three, Choice::Before, 25, 1},
      {"previous wraps before the first", three, Choice::Before, 10, 2},
      {"one match stays the current either way", {{5, 6}}, Choice::Before, 5, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_match(c.matches, c.choice, c.anchor), c.current) << c.what;
  }
}

}  // namespace
}  // namespace veloran::find
