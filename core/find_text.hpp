#pragma once
// Finding a text in a page's text the way a browser's find bar does: letters compared without
// their case (Unicode's case folding), every run of white space as one space, invisible
// formatting characters (soft hyphens, joiners) skipped on both sides. The page's text comes as
// its scripts hold it, UTF-16, and the matches are ranges of that text.
#include <cstddef>
#include <string_view>
#include <vector>

namespace veloran::find {

// A match: code units [start, end) of the page's text.
struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

// Every match of `needle` in `text`, in order and without overlaps. An empty needle, or one of
// nothing but skipped characters, matches nothing. Stops after `most` matches.
std::vector<Match> find_matches(std::u16string_view text, std::u16string_view needle,
                                std::size_t most);

// Where the current match goes.
enum class Choice {
  First,       // a new text: the first match of the page
  FromAnchor,  // the text refined: the first match at or after the anchor (the current match)
  After,       // the next match after the anchor, wrapping to the first
  Before,      // the previous match before the anchor, wrapping to the last
};

inline constexpr std::size_t kNoMatch = static_cast<std::size_t>(-1);

// The index of the current match among `matches` (in order), chosen from the start of the
// previous current match (`anchor`); kNoMatch when there is none.
std::size_t choose_match(const std::vector<Match>& matches, Choice choice, std::size_t anchor);

}  // namespace veloran::find
