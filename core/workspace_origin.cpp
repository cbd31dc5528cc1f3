/*
 * Turns a configured address into a normalised https origin plus bare host, builds from an origin
 * the pattern text covering its paths, and tests whether an address parses to that same origin.
 */
#include "core/workspace_origin.hpp"

#include "core/url/url.hpp"

namespace veloran {
namespace {

// Characters the pattern syntax gives a meaning of its own; a backslash makes each literal.
std::string escape_pattern(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

Result<WorkspaceOrigin, std::string> normalize_workspace_origin(std::string_view configured) {
  const auto refuse = [&](std::string_view why) {
    return unexpected("the workspace origin must be https://host[:port]; '" +
                      std::string(configured) + "' " + std::string(why));
  };
  for (char c : configured) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative and be refused
    // as controls.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f)
      return refuse("holds a space or control");
  }
  const auto sep = configured.find("://");
  if (sep == std::string_view::npos) return refuse("is not an absolute address");
  if (configured.find_first_of("/?#\\@", sep + 3) != std::string_view::npos) {
    return refuse("has a path, query, fragment or user name");
  }
  const auto url = url::parse(configured);
  if (!url) return refuse("does not parse (" + std::string(url::error_name(url.error())) + ")");
  if (url->scheme != "https") return refuse("is not https");
  if (!url->host_record || url->host_record->empty()) return refuse("has no host");
  std::string host = url->hostname();
  // An IPv6 host loses its brackets here, "[::1]" becoming "::1", while the origin field is left
  // as serialised.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  return WorkspaceOrigin{url->origin(), std::move(host)};
}

std::string workspace_pattern_text(std::string_view origin) {
  constexpr std::string_view kScheme = "https://";
  if (origin.substr(0, kScheme.size()) != kScheme) return escape_pattern(origin) + "/*";
  return std::string(kScheme) + escape_pattern(origin.substr(kScheme.size())) + "/*";
}

// Compares text exactly, so origin must already be in serialised form; an unparsable address
// yields false.
bool is_on_origin(std::string_view address, std::string_view origin) {
  const auto url = url::parse(address);
  return url && url->origin() == origin;
}

}  // namespace veloran
