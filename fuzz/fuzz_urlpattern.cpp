// URL patterns. The input is a pattern and an address, split at the first newline or NUL.
// Properties held here: matching a text and matching its parsed URL agree, and a compiled
// pattern's normalised components compile again to the same pattern, where their shape lets them
// (round_trips). The regular expressions behind the components have a target of their own
// (fuzz_regex).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/url/url.hpp"
#include "core/url/urlpattern.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using namespace veloran;
using url::UrlPattern;

constexpr std::string_view kBase = "https://example.com/dir/page?q#h";

// Whether a pattern's normalised components are of a shape that comes back from them. Three
// do not, here as in browsers, since the pattern string is made from parts the encoding may
// have changed:
// - a lone "[" as the hostname: an escaped bracket alone ("\\[") makes an IPv6 pattern, but a
//   lone "[" is too short to be one, and as a plain hostname it is refused;
// - an empty group with a modifier ("{}?"), left where a character the encoding drops (a tab, a
//   '#' in an opaque path) stood in a group: given again it is no part at all;
// - two wildcards side by side ("**"), left where such a character stood between them: given
//   again the second one's modifier has nothing to follow.
bool round_trips(const url::UrlPatternInit& c) {
  if (*c.hostname == "[") return false;
  for (const auto* f : {&c.protocol, &c.username, &c.password, &c.hostname, &c.port, &c.pathname,
                        &c.search, &c.hash}) {
    if ((*f)->find("{}") != std::string::npos || (*f)->find("**") != std::string::npos)
      return false;
  }
  return true;
}

void run_pattern(const UrlPattern& pattern, std::string_view input, bool ignore_case) {
  (void)pattern.has_regexp_groups();
  const bool by_text = pattern.test(input);
  if (auto parsed = url::parse(input)) {
    fuzz::require(pattern.test(*parsed) == by_text, "a text and its parsed URL match alike");
  } else {
    fuzz::require(!by_text, "a text that is no URL matches nothing");
  }
  if (auto m = pattern.exec(input, kBase)) {
    for (const auto* c : {&m->protocol, &m->hostname, &m->pathname, &m->search, &m->hash}) {
      for (const auto& [name, value] : c->groups) (void)c->group(name);
    }
  }
  url::UrlPatternInit as_init;
  as_init.pathname = std::string(input);
  as_init.base_url = std::string(kBase);
  (void)pattern.exec(as_init);

  // Given as a dictionary, a protocol loses one trailing ':', a search one leading '?' and a hash
  // one leading '#' (pages write {hash: "#x"}); a pattern whose hash itself starts with '#' needs
  // the separator written out to come back the same.
  const url::UrlPatternInit normalised = pattern.components();
  if (!round_trips(normalised)) return;
  url::UrlPatternInit written = normalised;
  *written.protocol += ':';
  written.search = "?" + *written.search;
  written.hash = "#" + *written.hash;
  auto again = UrlPattern::compile(written, ignore_case);
  fuzz::require(again.has_value(), "a pattern's normalised components compile");
  // The scheme's default port is only dropped when the port is written exactly as that number:
  // "http://h:080" keeps the pattern port "80", which given again as "80" is dropped.
  url::UrlPatternInit expected = normalised;
  if (const auto port = url::default_port(*normalised.protocol);
      port && *normalised.port == std::to_string(*port)) {
    expected.port = "";
  }
  fuzz::require(again->components() == expected, "normalising a pattern twice changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [pattern_text, input] = fuzz::split_at_first(fuzz::as_text(data, size), {"\n\0", 2});

  (void)url::parse_constructor_string(pattern_text);
  (void)url::parse_constructor_string(pattern_text, kBase);
  if (auto p = UrlPattern::compile(pattern_text)) run_pattern(*p, input, false);
  if (auto p = UrlPattern::compile(pattern_text, kBase, true)) run_pattern(*p, input, true);
  return 0;
}
