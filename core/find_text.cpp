/*
 * Finds a needle in a page's text by folding both to a comparable form and searching one in the
 * other. Index arrays filled while folding translate each hit back to offsets in the original
 * text. Matches come out in rising order, which the binary searches that pick the current match
 * depend on.
 */
#include "core/find_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace veloran::find {
namespace {

// A text folded for comparing, with where each of its code units came from in the original.
struct Folded {
  std::u16string text;
  std::vector<std::size_t> from;  // the original's first code unit of each folded one
  std::vector<std::size_t> to;    // and the end of the original character it stands for
};

bool is_space(UChar32 c) { return u_isUWhiteSpace(c) != 0; }

bool is_skipped(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

Folded fold(std::u16string_view in) {
  Folded out;
  out.text.reserve(in.size());
  out.from.reserve(in.size());
  out.to.reserve(in.size());
  const auto* s = reinterpret_cast<const UChar*>(in.data());
  const auto length = static_cast<std::int32_t>(in.size());
  bool after_space = false;
  for (std::int32_t i = 0; i < length;) {
    const std::int32_t at = i;
    UChar32 c;
    U16_NEXT(s, i, length, c);
    // Skipping leaves after_space as it is, so a space, a soft hyphen and another space still fold
    // to one space.
    if (is_skipped(c)) continue;
    if (is_space(c)) {
      // A run of white space is one space, standing for the run's first character.
      if (after_space) continue;
      after_space = true;
      c = u' ';
    } else {
      after_space = false;
      // This is the simple folding, one code point to one, so "ß" does not match "ss".
      c = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    }
    UChar units[2];
    std::int32_t n = 0;
    U16_APPEND_UNSAFE(units, n, c);
    // Both halves of a surrogate pair get the range of the whole character, so a match never
    // begins or ends inside one in the original.
    for (std::int32_t k = 0; k < n; ++k) {
      out.text.push_back(static_cast<char16_t>(units[k]));
      out.from.push_back(static_cast<std::size_t>(at));
      out.to.push_back(static_cast<std::size_t>(i));
    }
  }
  return out;
}

}  // namespace

std::vector<Match> find_matches(std::u16string_view text, std::u16string_view needle,
                                std::size_t most) {
  std::vector<Match> matches;
  const std::u16string wanted = fold(needle).text;
  // The zero limit is checked here because the loop compares the count only after adding a match.
  if (wanted.empty() || most == 0) return matches;
  const Folded page = fold(text);
  const std::u16string_view haystack = page.text;
  for (std::size_t at = haystack.find(wanted); at != std::u16string_view::npos;
       at = haystack.find(wanted, at + wanted.size())) {
    // With the text "A", two spaces, "b" and the needle "a b", the folded hit covers units 0 to 2;
    // from[0] is 0 and to[2] is 4, so the match is [0, 4) and includes both spaces.
    matches.push_back({page.from[at], page.to[at + wanted.size() - 1]});
    if (matches.size() == most) break;
  }
  return matches;
}

// For matches starting at 5, 9 and 20 and the anchor 9, FromAnchor gives index 1, After gives 2
// and Before gives 0. With the anchor 20, After wraps to 0; with 5, Before wraps to 2.
std::size_t choose_match(const std::vector<Match>& matches, Choice choice, std::size_t anchor) {
  if (matches.empty()) return kNoMatch;
  const auto starts_before = [](const Match& m, std::size_t a) { return m.start < a; };
  switch (choice) {
    case Choice::First:
      return 0;
    case Choice::FromAnchor: {
      const auto it = std::lower_bound(matches.begin(), matches.end(), anchor, starts_before);
      // An anchor beyond the last match's start falls back to the first match here too.
      return it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
    }
    case Choice::After: {
      const auto it = std::upper_bound(matches.begin(), matches.end(), anchor,
                                       [](std::size_t a, const Match& m) { return a < m.start; });
      return it == matches.end() ? 0 : static_cast<std::size_t>(it - matches.begin());
    }
    case Choice::Before: {
      const auto it = std::lower_bound(matches.begin(), matches.end(), anchor, starts_before);
      return it == matches.begin() ? matches.size() - 1
                                   : static_cast<std::size_t>(it - matches.begin()) - 1;
    }
  }
  return kNoMatch;
}

}  // namespace veloran::find
