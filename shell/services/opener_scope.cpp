/*
 * Decides whether an address may be opened. Rules from the service scope and from the entries that
 * admitted the call are judged as one pool: a matching deny from either source refuses, otherwise
 * one matching allow is enough, and no match at all refuses. address_to_open yields the parsed
 * form, which the caller passes through check again.
 */
#include "shell/services/opener_scope.hpp"

#include "core/url/url.hpp"

namespace veloran::shell {

veloran::Result<std::string, std::string> address_to_open(std::string_view url) {
  // Measured before parsing, so an overlong text is never parsed; one of exactly the limit still
  // passes.
  if (url.size() > kMaxOpenAddressBytes) {
    return unexpected("cannot open the address: it is " + std::to_string(url.size()) +
                      " bytes long, at most " + std::to_string(kMaxOpenAddressBytes) +
                      " are allowed");
  }
  const auto parsed = url::parse(url);
  if (!parsed) {
    return unexpected("cannot open the address: it is not a valid URL (" +
                      std::string(url::error_name(parsed.error())) + ")");
  }
  return parsed->href();
}

bool OpenerRule::matches(std::string_view address, const std::optional<std::string>& with) const {
  // rules_of leaves the program empty, so a rule matches only when the call names none. With a
  // program named, even an allow rule for every address does not match.
  return permissions::wildcard_match(url, address) && program == with;
}

OpenerScope::Rules OpenerScope::rules_of(const permissions::Scope& scope) {
  Rules rules;
  for (const auto& v : scope.allow) rules.allow.push_back({v.url, std::nullopt});
  for (const auto& v : scope.deny) rules.deny.push_back({v.url, std::nullopt});
  return rules;
}

const OpenerScope::Rules& OpenerScope::service_rules() const {
  // Converted on the first check and then kept, once even if checks run concurrently; a null scope
  // leaves the rules empty.
  std::call_once(once_, [this] {
    if (service_scope_ != nullptr) service_rules_ = rules_of(*service_scope_);
  });
  return service_rules_;
}

veloran::Result<void, std::string> OpenerScope::check(
    std::string_view url, const std::optional<std::string>& program,
    const std::vector<const permissions::Scope*>& command_scopes) const {
  std::vector<Rules> from_commands;
  for (const auto* scope : command_scopes) {
    if (scope != nullptr) from_commands.push_back(rules_of(*scope));
  }
  std::vector<const Rules*> all;
  // Pointers are taken only once from_commands is complete, because a later push_back could move
  // its elements.
  for (const auto& r : from_commands) all.push_back(&r);
  all.push_back(&service_rules());

  const auto refuse = [&] {
    std::string text = "Not allowed to open url " + std::string(url);
    if (program) text += " with " + *program;
    return unexpected(std::move(text));
  };
  for (const Rules* rules : all) {
    for (const auto& rule : rules->deny) {
      if (rule.matches(url, program)) return refuse();
    }
  }
  for (const Rules* rules : all) {
    for (const auto& rule : rules->allow) {
      if (rule.matches(url, program)) return {};
    }
  }
  return refuse();
}

}  // namespace veloran::shell
