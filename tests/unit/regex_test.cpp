// The non-backtracking regular-expression engine behind URL patterns: what it matches, what it
// refuses to compile, and that its work stays linear in the input.

#include "core/url/regex.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using veloran::url::Regex;

// Each pattern nests or overlaps its repetitions, the kind that makes a backtracking matcher blow
// up on long runs of one letter. The match result is discarded; the step count is what is judged.
TEST(RegexLimits, StepsGrowLinearlyWithInput) {
  const char* const patterns[] = {"^(a*)*b$",    "(a|a)*b",   "(a|aa)+$",
                                  "^(?:a+)+b",   "(.*a){20}", "^(?:[^\\/]+?)(?:/(?:[^\\/]+?))*$",
                                  "(\\w+\\s?)*$"};
  for (const char* source : patterns) {
    auto re = Regex::compile(source);
    ASSERT_TRUE(re) << source << ": " << re.error();
    // Two sizes test growth, not one fixed cost. At n = 20000 the bound is 40004 times the program
    // size, while n squared is already 400 million.
    for (std::size_t n : {1000u, 20000u}) {
      std::string input(n, 'a');
      // For n = 1000 this is index 500. It breaks the run, so a repetition of `a` alone that
      // starts before it cannot reach the end.
      input[n / 2] = '!';
      std::size_t steps = 0;
      (void)re->exec(input, &steps);
      EXPECT_LE(steps, 2 * re->program_size() * (n + 2)) << source << " on " << n << " bytes";
    }
  }
}

TEST(Regex, MatchesLikeJavaScript) {
  struct Case {
    const char* pattern;
    const char* input;
    bool ignore_case;
    const char* whole;   // nullptr: no match
    const char* group1;  // nullptr: group 1 absent or unset
  };
  const Case cases[] = {
      {"a|ab", "ab", false, "a", nullptr},  // first alternative wins, not the longest
      {"(a+?)(a*)", "aaa", false, "aaa", "a"},
      {"(a+)(a*)", "aaa", false, "aaa", "aaa"},
      {"^a{2,3}", "aaaa", false, "aaa", nullptr},
      {"^a{2,3}?", "aaaa", false, "aa", nullptr},
      {"^a{2}$", "aaa", false, nullptr, nullptr},
      {"x(?:ab)+y", "_xababy_", false, "xababy", nullptr},
      {"^[a-c\\d]+", "ab3cd", false, "ab3c", nullptr},
      {"^[^\\d\\s]+", "ab c", false, "ab", nullptr},
      {"\\D\\W\\S", "a-b", false, "a-b", nullptr},
      {"^.+$", "a\nb", false, nullptr, nullptr},
      {"\\bfoo\\b", "a foo b", false, "foo", nullptr},
      {"\\Boo", "foo", false, "oo", nullptr},
      {"^FOO[A-C]$", "foob", true, "foob", nullptr},
      {"^\\u00e9\\u{1F6B2}$", "\xc3\xa9\xf0\x9f\x9a\xb2", false, "\xc3\xa9\xf0\x9f\x9a\xb2",
       nullptr},
      {"^(a*)*b$", "b", false, "b", nullptr},        // an empty iteration is not taken
      {"^(?:(a)|b)*$", "ab", false, "ab", nullptr},  // groups reset on each iteration
      {"^(a)?b$", "b", false, "b", nullptr},
      {"^[[a-z]--[aeiou]]+$", "xyz", false, "xyz", nullptr},
      {"^[[a-z]--[aeiou]]+$", "xaz", false, nullptr, nullptr},
      {"^[\\w&&[^_]]$", "_", false, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto re = Regex::compile(c.pattern, c.ignore_case);
    ASSERT_TRUE(re) << c.pattern << ": " << re.error();
    std::string input = c.input;
    auto m = re->exec(input);
    // A mismatch ends the test here, so past the `continue` `c.whole` is not null and can be
    // compared with a string.
    ASSERT_EQ(m.has_value(), c.whole != nullptr) << c.pattern << " on " << input;
    if (!m) continue;
    // Slot 0 holds the byte offsets of the whole match, end excluded: `xababy` in `_xababy_` gives
    // 1 and 7, hence a length of 6.
    auto [b, e] = *(*m)[0];
    EXPECT_EQ(input.substr(b, e - b), c.whole) << c.pattern;
    // A pattern without groups has no slot 1, so the size is checked first. A group that took no
    // part, as in `^(a)?b$` on `b`, has a slot without a value.
    bool has_group1 = m->size() > 1 && (*m)[1].has_value();
    ASSERT_EQ(has_group1, c.group1 != nullptr) << c.pattern;
    if (has_group1) {
      auto [gb, ge] = *(*m)[1];
      EXPECT_EQ(input.substr(gb, ge - gb), c.group1) << c.pattern;
    }
  }
}

// Rows range from backreferences to plain syntax errors such as an unclosed `(`. The error text is
// not compared.
TEST(Regex, RejectsWhatItCannotRunLinearly) {
  const char* const rejected[] = {
      "(?=a)",  "(?!a)",    "(?<=a)",    "(?<!a)", "(a)\\1", "(?<n>a)\\k<n>",
      "\\p{L}", "a{1001}",  "[\\q{ab}]", "(?i:a)", "a**",    "[z-a]",
      "(",      "[a",       "a{2",       "\\m",    "[/]",    "]",
      "x{2,1}", "[a&&b-c]", "[a--b&&c]",
  };
  for (const char* source : rejected) {
    auto re = Regex::compile(source);
    EXPECT_FALSE(re) << source;
  }
}

}  // namespace
