// Behaviour of URL patterns that the shared corpus does not cover:
// the workspace pattern the shell uses to keep navigation on the app's host, hostile inputs,
// and the limits of the non-backtracking matcher.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "core/url/urlpattern.hpp"

namespace {

using veloran::url::Regex;
using veloran::url::UrlPattern;
using veloran::url::UrlPatternInit;

// Compiles URL patterns and checks which addresses they accept, what their groups capture, and how
// they cope with very long or random text. init_with builds a pattern from a pathname and perhaps
// a hostname, leaving the other components unset; workspace_pattern compiles a full address
// string. Each test compiles its own patterns, so the tests share no state and can run in any
// order.
UrlPatternInit init_with(std::string pathname, std::optional<std::string> hostname = {}) {
  UrlPatternInit init;
  init.pathname = std::move(pathname);
  init.hostname = std::move(hostname);
  return init;
}

UrlPattern workspace_pattern() {
  auto p = UrlPattern::compile("https://example.com/*");
  EXPECT_TRUE(p) << p.error();
  return *p;
}

TEST(UrlPatternWorkspace, MatchesOnlyTheAppHost) {
  const UrlPattern pattern = workspace_pattern();
  // Components after the last one written become wildcards, while the unwritten port before the
  // pathname becomes empty, which stands for the scheme's default. That is why :443 matches below
  // and :8443 or :80 doesn't.
  EXPECT_EQ(pattern.search(), "*");
  EXPECT_EQ(pattern.hash(), "*");
  EXPECT_EQ(pattern.port(), "");

  struct Case {
    const char* input;
    bool matches;
  };
  const Case cases[] = {
      {"https://example.com/", true},
      {"https://example.com", true},
      {"https://example.com/a/b/c?x=1&y=%20#frag/ment", true},
      {"https://example.com:443/default-port", true},
      {"https://EXAMPLE.COM/upper", true},
      {"https://%65xample.com/percent-encoded-host", true},
      {"  https://example.com/\t", true},
      {"https://example.com\\@evil.test/", true},  // backslash ends the host: still example.com
      {"https://user:pw@example.com/", true},      // credentials are not part of this pattern
      {"https://example.com@evil.test/", false},
      {"https://example.com:pw@evil.test/", false},
      {"https://evil.test/https://example.com/", false},
      {"https://evil.test/?https://example.com/", false},
      {"https://example.com.evil.test/", false},
      {"https://evilexample.com/", false},
      {"https://sub.example.com/", false},
      {"https://example.com./", false},
      {"https://example.co/", false},
      {"https://xn--exmple-cua.com/", false},
      {"https://example.com:8443/", false},
      {"https://example.com:80/", false},
      {"http://example.com/", false},
      {"wss://example.com/", false},
      {"example.com/", false},
      {"https://exa mple.com/", false},
      {"https://example.com:99999/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pattern.test(c.input), c.matches) << c.input;
  }
}

TEST(UrlPatternWorkspace, MatchesParsedUrlsAndGroups) {
  const UrlPattern pattern = workspace_pattern();
  auto url = veloran::url::parse("https://example.com/cal/2024?view=week#today");
  ASSERT_TRUE(url);
  auto m = pattern.exec(*url);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pathname.input, "/cal/2024");
  // Unnamed wildcards are numbered from 0. The slash before * is literal, so the group holds
  // cal/2024 without it. group returns a pointer, hence the null check before it is read.
  ASSERT_NE(m->pathname.group("0"), nullptr);
  EXPECT_EQ(*m->pathname.group("0"), "cal/2024");
  EXPECT_EQ(m->search.input, "view=week");
  EXPECT_EQ(m->hash.input, "today");
}

TEST(UrlPatternLimits, HugeAddressesAnswer) {
  const std::string mib(1 << 20, 'a');
  const UrlPattern pattern = workspace_pattern();
  EXPECT_TRUE(pattern.test("https://example.com/" + mib));
  EXPECT_FALSE(pattern.test("https://" + mib + ".example.com/"));

  // A custom group that would take exponential time in a backtracking engine.
  auto nasty = UrlPattern::compile(init_with("/((?:a*)*b)"));
  // With no b in the input, a backtracking engine would try every way of splitting the run of a's
  // between the nested stars before giving up. The hostname is unset and accepts any host, so only
  // the pathname decides.
  ASSERT_TRUE(nasty) << nasty.error();
  EXPECT_FALSE(nasty->test("https://example.com/" + mib));

  const std::string long_text(1 << 16, 'a');
  EXPECT_TRUE(nasty->test("https://example.com/" + long_text + "b"));
  auto named = UrlPattern::compile("https://*.example.com/:first/*");
  ASSERT_TRUE(named) << named.error();
  auto m = named->exec("https://" + long_text + ".example.com/x/" + long_text);
  ASSERT_TRUE(m);
  // Numbering restarts in each component, so both wildcards are group 0. :first takes x under its
  // own name and uses up no number.
  EXPECT_EQ(m->hostname.group("0")->value().size(), long_text.size());
  EXPECT_EQ(m->pathname.group("0")->value().size(), long_text.size());
}

// A regular expression the engine refuses surfaces from the pattern as a TypeError.
TEST(UrlPatternLimits, RefusedRegularExpressionsAreTypeErrors) {
  // (?=b) is a lookahead. Checking for that word in the error keeps an unrelated compile failure
  // from passing.
  auto p = UrlPattern::compile(init_with("/(a(?=b))"));
  ASSERT_FALSE(p);
  EXPECT_NE(p.error().find("TypeError"), std::string::npos) << p.error();
  EXPECT_NE(p.error().find("lookahead"), std::string::npos) << p.error();
}

// There are no expectations here: the test passes if every round finishes without a crash or an
// escaping exception.
TEST(UrlPatternLimits, HostileTextNeverCrashes) {
  // Deterministic pseudo-random strings over the characters that steer the parsers.
  const std::string alphabet = "ab:/?#@[]{}()*+\\.%2e-|^$&!0123456789 \t\xc3\xa9\xff";
  // The fixed seed gives the same strings on each run, so a failing round can be repeated.
  std::uint32_t state = 12345;
  auto next = [&]() {
    // Unsigned arithmetic wraps modulo 2^32 by definition. The low bits of such a generator repeat
    // quickly, so the shift drops eight of them. The first call returns 13884438, which makes the
    // first length 13884438 % 24 = 6.
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  for (int round = 0; round < 1000; ++round) {
    std::string s;
    // Lengths run from 0 to 23, so empty strings are tried too.
    std::size_t len = next() % 24;
    // Bytes are drawn singly, so the two halves of the UTF-8 é often appear apart, as invalid
    // text.
    for (std::size_t i = 0; i < len; ++i) s += alphabet[next() % alphabet.size()];
    (void)veloran::url::parse(s);
    (void)veloran::url::parse_constructor_string(s);
    (void)Regex::compile(s);
    if (auto p = UrlPattern::compile(s, std::string_view("https://example.com/"))) {
      (void)p->test(s, std::string_view("https://example.com/"));
    }
    (void)UrlPattern::compile(init_with(s, s));
  }
}

}  // namespace
