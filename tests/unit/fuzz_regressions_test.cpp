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

// An escaped bracket alone is an IPv6 hostname pattern, which compiles, and its component is the
// bracket itself; that component given on its own is too short for an IPv6 pattern and is refused
// as a hostname, as browsers refuse {hostname: "["}. The escaped form given on its own compiles.
TEST(FuzzRegressions, AnEscapedBracketAloneIsAnIpv6HostnameWhoseComponentIsRefusedAlone) {
  // The input fuzz_urlpattern found.
  auto found = UrlPattern::compile("h4tp://\\[/\\:1]/*");
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(found->hostname(), "[");

  UrlPatternInit bracket;
  bracket.hostname = "[";
  EXPECT_FALSE(UrlPattern::compile(bracket));
  UrlPatternInit escaped;
  escaped.hostname = "\\[";
  EXPECT_TRUE(UrlPattern::compile(escaped));
}

// Where a character the encoding drops stood, the normalised pattern does not come back the same,
// as in browsers: an empty group with a modifier is no part at all when given again, and two
// wildcards side by side leave the second one's modifier nothing to follow.
TEST(FuzzRegressions, WhatTheEncodingDroppedLeavesShapesThatDoNotComeBack) {
  UrlPatternInit group;
  group.pathname = "/a{}?:eb";
  auto dropped = UrlPattern::compile(group);
  ASSERT_TRUE(dropped) << dropped.error();
  EXPECT_EQ(dropped->pathname(), "/a:eb");

  UrlPatternInit wildcards;
  wildcards.pathname = "**+Z";
  EXPECT_FALSE(UrlPattern::compile(wildcards));
}

}  // namespace
}  // namespace veloran::url
