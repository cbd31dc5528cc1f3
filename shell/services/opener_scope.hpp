#pragma once
// The link opener's allow list: which addresses it hands to the desktop, checked deny first.
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/permissions.hpp"
#include "core/result.hpp"

namespace veloran::shell {

// One entry of an allow or deny list: a wildcard over the whole address and the programs it
// admits. No program given: only calls that name none.
struct OpenerRule {
  std::string url;
  std::optional<std::string> program;

  bool matches(std::string_view address, const std::optional<std::string>& with) const;
};

// Addresses longer than this are refused: no handler takes them, and they would exceed what a
// command line or a session-bus message may carry.
inline constexpr std::size_t kMaxOpenAddressBytes = 64 * 1024;

// The address as it goes to the default handler: parsed and serialised the way a browser does
// (tabs and line breaks dropped, spaces and controls percent-encoded where the URL syntax wants
// them), so a handler gets one well-formed URL, whatever text the page sent. Refuses addresses
// that do not parse, and overlong ones.
veloran::Result<std::string, std::string> address_to_open(std::string_view url);

class OpenerScope {
 public:
  // `service_scope` (the opener's own scope of the permission list) must outlive this object;
  // its rules are read on first use and kept.
  explicit OpenerScope(const permissions::Scope* service_scope) : service_scope_(service_scope) {}

  // Admits `url`, opened with `program` when one is named, unless a deny rule matches, and only
  // when an allow rule does. The scopes of the entries that admitted the call come first, then
  // the service's own. Refusals read "Not allowed to open url URL[ with PROGRAM]".
  veloran::Result<void, std::string> check(
      std::string_view url, const std::optional<std::string>& program,
      const std::vector<const permissions::Scope*>& command_scopes) const;

 private:
  struct Rules {
    std::vector<OpenerRule> allow;
    std::vector<OpenerRule> deny;
  };
  static Rules rules_of(const permissions::Scope& scope);
  const Rules& service_rules() const;

  const permissions::Scope* service_scope_;
  mutable std::once_flag once_;
  mutable Rules service_rules_;
};

}  // namespace veloran::shell
