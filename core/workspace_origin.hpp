#pragma once
// The workspace origin: one normal form, made once from the configured text, and the checks that
// go by it. The permission list, the camera and microphone grant and the addresses the window
// opens all use this form, so a host in upper case, an explicit default port or another spelling
// of an IP address cannot make them disagree.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace veloran {

struct WorkspaceOrigin {
  std::string origin;  // as the URL parser serialises it: "https://host[:port]"
  std::string host;    // the host alone, without the brackets of an IPv6 address
};

// Accepts "https://host[:port]" with nothing after the host or port, and gives it in normal form
// (lower case, punycode, the default port dropped, IP addresses in their usual spelling).
Result<WorkspaceOrigin, std::string> normalize_workspace_origin(std::string_view configured);

// The URL pattern admitting every address on `origin` (a normal form as above): the origin with
// its host and port written as literal pattern text, then "/*".
std::string workspace_pattern_text(std::string_view origin);

// Whether `address` lies on `origin` (a normal form), by the URL parser's origin of the address.
bool is_on_origin(std::string_view address, std::string_view origin);

}  // namespace veloran
