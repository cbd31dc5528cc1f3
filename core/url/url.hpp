#pragma once
// URL parsing and serialisation as browsers do it: the same input gives the same record and the
// same href as in the hosted web app, so that permission decisions made on the native side agree
// with what the page sees.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace veloran::url {

enum class ParseError {
  EmptyHost,
  IdnaError,
  InvalidPort,
  InvalidIpv4Address,
  InvalidIpv6Address,
  InvalidDomainCharacter,
  RelativeUrlWithoutBase,
  RelativeUrlWithCannotBeABaseBase,
  Overflow,
  // The component given to a component-only parse (see parse_into) cannot be taken on.
  InvalidComponent,
};

std::string_view error_name(ParseError e);

// Characters that get percent-encoded in each part of a URL. Every set includes the C0 controls
// and everything above '~'.
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component };

// The URL record. Field names differ from the getters where those would clash: the getters
// return the text the URL API shows, the fields hold the record itself.
struct Url {
  std::string scheme;                        // lower case, without ':'
  std::string user;                          // percent-encoded username
  std::string pass;                          // percent-encoded password
  std::optional<std::string> host_record;    // serialised: domain, "1.2.3.4", "[::1]", opaque, ""
  std::optional<std::uint16_t> port_number;  // absent when it is the scheme's default
  bool opaque_path = false;                  // "mailto:x", "data:...": the path is one string
  std::string opaque;                        // the path when opaque_path
  std::vector<std::string> path;             // the path segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  std::string href() const;
  std::string origin() const;  // "null" for opaque origins
  std::string protocol() const;
  std::string username() const { return user; }
  std::string password() const { return pass; }
  std::string host() const;  // hostname plus ":port" when there is a port
  std::string hostname() const;
  std::string port() const;  // empty when absent or the default
  std::string pathname() const;
  std::string search() const;  // "?q" or ""
  std::string hash() const;    // "#f" or ""

  bool is_special() const;
  bool includes_credentials() const { return !user.empty() || !pass.empty(); }
};

// Parses an absolute URL, or a relative one against base.
Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// Where parse_into starts; each value parses just that component into an existing record, the
// way the URL object's setters do.
enum class Component { Scheme, Host, Hostname, Port, PathStart, OpaquePath, Query, Fragment };

// Runs the parser on input for one component only, updating url in place.
Result<void, ParseError> parse_into(std::string_view input, Url& url, Component component);

std::string percent_encode(std::string_view input, EncodeSet set);
bool is_special_scheme(std::string_view scheme);
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace veloran::url
