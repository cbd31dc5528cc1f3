// The small helpers the core shares: back-off delays, hex digits, code points.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "core/backoff.hpp"
#include "core/text.hpp"

namespace veloran {
namespace {

TEST(Backoff, DoublesFromOneSecondUpToHalfAMinute) {
  const int expected[] = {1, 1, 1, 2, 4, 8, 16, 30, 30, 30};
  for (int failures = -1; failures <= 8; ++failures) {
    EXPECT_EQ(backoff_seconds(failures), expected[failures + 1]) << failures;
  }
  EXPECT_EQ(backoff_seconds(1000), 30);
}

TEST(TextHelpers, HexAndCodePoints) {
  const std::array<std::uint8_t, 4> bytes{0x00, 0x0f, 0xa5, 0xff};
  EXPECT_EQ(text::hex_lower(bytes), "000fa5ff");
  EXPECT_EQ(text::hex_digit_value('F'), 15);
  EXPECT_EQ(text::hex_digit_value('g'), -1);
  EXPECT_EQ(text::to_code_points("a\xc3\xa9\xf0\x9f\x98\x80"), U"a\u00e9\U0001F600");
  // Ill-formed sequences count as U+FFFD, one per maximal subpart.
  EXPECT_EQ(text::to_code_points("a\xe2\x82z\xff"), U"a\uFFFDz\uFFFD");
}

// Placeholders are filled in one pass: a value that holds a placeholder's name stays as it is.
TEST(TextHelpers, TemplatesAreFilledInOnePass) {
  EXPECT_EQ(text::fill_template("<@A@|@B@|@C@|@A@|a@b.c|@>", {{"A", "@B@"}, {"B", "2"}}),
            "<@B@|2|@C@|@B@|a@b.c|@>");
  EXPECT_EQ(text::fill_template("", {{"A", "x"}}), "");
  EXPECT_EQ(text::fill_template("@A@", {{"A", ""}}), "");
}

// Script string bodies read back as the same text, and stay inert inside an HTML script element.
TEST(TextHelpers, ScriptStringBodies) {
  const struct {
    std::string_view text;
    std::string_view body;
  } cases[] = {
      {"main", "main"},
      {"", ""},
      {"offline \"copy\"", "offline \\\"copy\\\""},
      {"back\\slash", "back\\\\slash"},
      {"line\nbreak\ttab", "line\\u000abreak\\u0009tab"},
      {"</script><b>&amp;", "\\u003c/script\\u003e\\u003cb\\u003e\\u0026amp;"},
      {"caf\xc3\xa9 \x1f", "caf\xc3\xa9 \\u001f"},
      {std::string_view("nul\0", 4), "nul\\u0000"},
      {"\xff\xfe", "\xff\xfe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::script_string_body(c.text), c.body) << c.text;
  }
}

}  // namespace
}  // namespace veloran
