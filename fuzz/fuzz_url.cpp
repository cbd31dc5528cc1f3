// The URL parser on arbitrary text: it must not crash, and what it serialises must parse back to
// the same address (the href is what the page and the permission checks compare).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text.hpp"
#include "core/url/url.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using namespace veloran;

// Reads every getter so that each serialiser runs on whatever the parser produced.
void touch(const url::Url& u) {
  (void)u.href();
  (void)u.origin();
  (void)u.protocol();
  (void)u.host();
  (void)u.hostname();
  (void)u.port();
  (void)u.pathname();
  (void)u.search();
  (void)u.hash();
}

void check_round_trip(const url::Url& u) {
  const std::string href = u.href();
  touch(u);
  const auto again = url::parse(href);
  fuzz::require(again.has_value(), "the href of a parsed URL parses");
  fuzz::require(again->href() == href, "parsing an href gives the same href");
}

const url::Url& base_special() {
  static const url::Url base = *url::parse("https://user:pass@example.com:8080/a/b/c?q=1#frag");
  return base;
}

const url::Url& base_opaque() {
  static const url::Url base = *url::parse("mailto:someone@example.com?subject=x");
  return base;
}

const url::Url& base_non_special() {
  static const url::Url base = *url::parse("web+app://host/dir/file");
  return base;
}

constexpr std::array kComponents = {url::Component::Scheme,    url::Component::Host,
                                    url::Component::Hostname,  url::Component::Port,
                                    url::Component::PathStart, url::Component::OpaquePath,
                                    url::Component::Query,     url::Component::Fragment};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::as_text(data, size);

  if (auto u = url::parse(input)) check_round_trip(*u);
  for (const url::Url* base : {&base_special(), &base_opaque(), &base_non_special()}) {
    if (auto u = url::parse(input, base)) check_round_trip(*u);
  }

  // The setters' entry points, each on a copy of a record set up the way the URL object's
  // setter would before handing over to the parser.
  for (const url::Url* base : {&base_special(), &base_non_special(), &base_opaque()}) {
    for (const auto component : kComponents) {
      url::Url copy = *base;
      switch (component) {
        case url::Component::Host:
        case url::Component::Hostname:
        case url::Component::Port:
          if (copy.opaque_path) continue;
          break;
        case url::Component::PathStart:
          if (copy.opaque_path) continue;
          copy.path.clear();
          break;
        case url::Component::OpaquePath:
          if (!copy.opaque_path) continue;
          copy.opaque.clear();
          break;
        case url::Component::Query:
          copy.query = "";
          break;
        case url::Component::Fragment:
          copy.fragment = "";
          break;
        case url::Component::Scheme:
          break;
      }
      if (url::parse_into(input, copy, component)) touch(copy);
    }
  }

  (void)text::utf8_sanitize(input);
  return 0;
}
