#pragma once
// URL patterns ("https://*.example.com/app/:id", "/docs/*", ...) as web pages know them, used to
// decide which addresses belong to the hosted app and which permissions apply where.
//
// Matching never backtracks: each component is compiled to a small regular-expression program
// that is run breadth-first (a Pike VM), so the time is linear in the length of the address for
// a given pattern, whatever the page puts in the address.

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"
#include "core/url/regex.hpp"
#include "core/url/url.hpp"

namespace veloran::url {

struct UrlPatternInit {
  std::optional<std::string> protocol;
  std::optional<std::string> username;
  std::optional<std::string> password;
  std::optional<std::string> hostname;
  std::optional<std::string> port;
  std::optional<std::string> pathname;
  std::optional<std::string> search;
  std::optional<std::string> hash;
  std::optional<std::string> base_url;

  bool operator==(const UrlPatternInit&) const = default;
};

// Splits a pattern written as one string ("https://*.example.com/:path*") into its components.
Result<UrlPatternInit, std::string> parse_constructor_string(std::string_view input);
Result<UrlPatternInit, std::string> parse_constructor_string(std::string_view input,
                                                             std::optional<std::string_view> base);

struct ComponentMatch {
  std::string input;
  // Named groups in pattern order; numbered groups are named "0", "1", ...
  std::vector<std::pair<std::string, std::optional<std::string>>> groups;

  const std::optional<std::string>* group(std::string_view name) const;
};

struct MatchResult {
  ComponentMatch protocol, username, password, hostname, port, pathname, search, hash;
};

class UrlPattern {
 public:
  static Result<UrlPattern, std::string> compile(const UrlPatternInit& init,
                                                 bool ignore_case = false);
  static Result<UrlPattern, std::string> compile(std::string_view constructor_string,
                                                 std::optional<std::string_view> base = {},
                                                 bool ignore_case = false);

  bool test(const Url& url) const;
  bool test(std::string_view input, std::optional<std::string_view> base = {}) const;
  bool test(const UrlPatternInit& input) const { return exec(input).has_value(); }

  std::optional<MatchResult> exec(const Url& url) const;
  // An input that is not a valid URL matches nothing.
  std::optional<MatchResult> exec(std::string_view input,
                                  std::optional<std::string_view> base = {}) const;
  // Components absent from the input count as empty; an invalid input matches nothing.
  std::optional<MatchResult> exec(const UrlPatternInit& input) const;

  // The normalised pattern text of each component.
  const std::string& protocol() const { return components_[0].pattern; }
  const std::string& username() const { return components_[1].pattern; }
  const std::string& password() const { return components_[2].pattern; }
  const std::string& hostname() const { return components_[3].pattern; }
  const std::string& port() const { return components_[4].pattern; }
  const std::string& pathname() const { return components_[5].pattern; }
  const std::string& search() const { return components_[6].pattern; }
  const std::string& hash() const { return components_[7].pattern; }
  // All eight as a dictionary, which compiles to the same pattern again.
  UrlPatternInit components() const;
  bool has_regexp_groups() const;

  struct Component {
    std::string pattern;
    Regex regex;
    std::vector<std::string> names;
    bool has_regexp_groups = false;
    // What a test needs without captures: a pattern of one full wildcard matches any text, one
    // led by a fixed prefix (such as "/*") any text that starts with it, one of fixed text only
    // (case-sensitive) exactly that text; the rest takes the regex.
    enum class Shape { Regex, Anything, Prefix, Literal } shape = Shape::Regex;
    std::string literal;
  };

 private:
  std::optional<MatchResult> match(const std::array<std::string, 8>& values) const;
  bool matches(const std::array<std::string_view, 8>& values) const;

  std::array<Component, 8> components_;
};

}  // namespace veloran::url
