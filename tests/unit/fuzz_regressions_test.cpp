// Inputs the fuzz targets (fuzz/) stopped on, kept so that what they showed stays true.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/url/urlpattern.hpp"

namespace veloran::url {
namespace {

// A hash that itself starts with '#': the dictionary form drops one leading '#' (as it drops a
// leading '?' from the search and a trailing ':' from the protocol), so the normalised
// components only come back the same when written with their separators.
TEST(FuzzRegressions, PatternHashStartingWithHashRoundTripsWithItsSeparator) {
  auto plain = UrlPattern::compile("https://example.com/p###h");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->hash(), "#h");

  // The input fuzz_urlpattern found: a relative pattern against a base, ignoring case.
  const std::string found = ".###############\x90/*/:id";
  auto relative =
      UrlPattern::compile(found, std::string_view("https://example.com/dir/page?q#h"), true);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(relative->hash(), "#############%EF%BF%BD/*/:id");

  for (const UrlPattern* p : {&*plain, &*relative}) {
    const UrlPatternInit normalised = p->components();

    UrlPatternInit bare = normalised;
    auto stripped = UrlPattern::compile(bare, true);
    ASSERT_TRUE(stripped) << stripped.error();
    EXPECT_EQ(stripped->hash(), p->hash().substr(1));

    UrlPatternInit written = normalised;
    *written.protocol += ':';
    written.search = "?" + *written.search;
    written.hash = "#" + *written.hash;
    auto again = UrlPattern::compile(written, true);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->components(), normalised);
  }
}

// The default port is dropped only when the pattern writes it exactly as that number: with a
// leading zero it stays in the pattern ("80"), where no URL of the scheme can match it, and the
// normalised pattern then compiles to one without a port.
TEST(FuzzRegressions, PatternPortWithLeadingZeroKeepsTheDefaultPort) {
  auto zero = UrlPattern::compile("http://host:080/a");
  ASSERT_TRUE(zero) << zero.error();
  EXPECT_EQ(zero->port(), "80");
  EXPECT_FALSE(zero->test(std::string_view("http://host:080/a")));
  EXPECT_FALSE(zero->test(std::string_view("http://host/a")));

  auto plain = UrlPattern::compile("http://host:80/a");
  ASSERT_TRUE(plain) << plain.error();
  EXPECT_EQ(plain->port(), "");
  EXPECT_TRUE(plain->test(std::string_view("http://host:080/a")));

  UrlPatternInit again = zero->components();
  *again.protocol += ':';
  again.search = "?" + *again.search;
  again.hash = "#" + *again.hash;
  auto recompiled = UrlPattern::compile(again);
  ASSERT_TRUE(recompiled) << recompiled.error();
  EXPECT_EQ(recompiled->port(), "");
}

}  // namespace
}  // namespace veloran::url
