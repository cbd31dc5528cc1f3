#pragma once
// Scopes: the values a service may (allow) or must not (deny) act on, e.g. the addresses the
// link opener hands to the desktop. Every value in this application is a map with the single key
// "url", so a value is held as that one string.
#include <string>
#include <vector>

namespace veloran::permissions {

struct ScopeValue {
  std::string url;

  bool operator==(const ScopeValue&) const = default;
};

struct Scope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;

  bool operator==(const Scope&) const = default;
};

}  // namespace veloran::permissions
