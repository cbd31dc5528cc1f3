/*
 * Parses the permission text line by line in one pass. Blank lines and lines starting with "#" are
 * skipped; the others are section headers, commands or scope values, told apart by how they begin.
 * The pointer to the current scope carries the state: commands are accepted while it is null,
 * values once a header has set it, and it never returns to null. The first error ends the parse,
 * and no partial result is returned.
 */
#include "core/permissions/source.hpp"

#include <set>

namespace veloran::permissions {
namespace {

// The carriage return is included so that lines ending in CR LF read the same as those ending in
// LF.
constexpr std::string_view kSpace = " \t\r";

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kSpace);
  return s.substr(first, last - first + 1);
}

// Splits off the first word of s (up to a space or tab); s keeps the trimmed remainder.
std::string_view next_word(std::string_view& s) {
  const auto end = s.find_first_of(" \t");
  const std::string_view word = s.substr(0, end);
  s = end == std::string_view::npos ? std::string_view{} : trim(s.substr(end));
  return word;
}

bool is_name(std::string_view s) {
  if (s.empty()) return false;
  for (const char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// A bar is not a name character, so a second one makes the operation invalid: "plugin:a|b|c" is
// refused.
bool is_command(std::string_view s) {
  constexpr std::string_view kPrefix = "plugin:";
  if (!s.starts_with(kPrefix)) return false;
  s.remove_prefix(kPrefix.size());
  const auto bar = s.find('|');
  return bar != std::string_view::npos && is_name(s.substr(0, bar)) && is_name(s.substr(bar + 1));
}

std::string at(std::size_t line, std::string_view message) {
  return "line " + std::to_string(line) + ": " + std::string(message);
}

}  // namespace

Result<PermissionSource, std::string> parse_permission_source(std::string_view text) {
  PermissionSource out;
  std::set<std::string, std::less<>> seen;
  // Points into a std::map, whose elements stay where they are when later sections are inserted.
  Scope* scope = nullptr;  // the [scope ...] section being read, if any
  std::string scope_name;

  std::size_t number = 0;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    const std::string_view raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    ++number;

    const std::string_view line = trim(raw);
    if (line.empty() || line.front() == '#') continue;

    if (line.front() == '[') {
      if (line.back() != ']') return unexpected(at(number, "unterminated section header"));
      // The length is at least 2 here: a lone "[" does not end in "]" and was refused above, so
      // the subtraction cannot wrap.
      std::string_view inner = trim(line.substr(1, line.size() - 2));
      const std::string_view kind = next_word(inner);
      if (kind != "scope") {
        return unexpected(at(number, "unknown directive '" + std::string(line) + "'"));
      }
      // Refuses "[scope]", which leaves an empty name, and "[scope a b]", where the space is not a
      // name character.
      if (!is_name(inner)) {
        return unexpected(at(number, "'[scope SERVICE]' needs one service name"));
      }
      scope_name = std::string(inner);
      // The scope is created by its header, so a section without values still yields an empty
      // scope.
      const auto [it, fresh] = out.service_scopes.try_emplace(scope_name);
      if (!fresh) return unexpected(at(number, "second scope for service '" + scope_name + "'"));
      scope = &it->second;
      continue;
    }

    if (line.starts_with("plugin:")) {
      if (scope != nullptr) {
        return unexpected(at(number, "command '" + std::string(line) + "' inside [scope " +
                                         scope_name + "]; commands come before the scopes"));
      }
      if (!is_command(line)) {
        return unexpected(
            at(number, "'" + std::string(line) + "' is not of the form plugin:service|operation"));
      }
      if (!seen.emplace(line).second) {
        return unexpected(at(number, "duplicate command '" + std::string(line) + "'"));
      }
      out.commands.emplace_back(line);
      continue;
    }

    std::string_view rest = line;
    const std::string_view verb = next_word(rest);
    if (verb != "allow" && verb != "deny") {
      return unexpected(at(number, "unknown directive '" + std::string(verb) + "'"));
    }
    if (scope == nullptr) {
      return unexpected(at(number, "'" + std::string(verb) + "' outside a [scope ...] section"));
    }
    const std::string_view key = next_word(rest);
    if (key != "url") {
      return unexpected(
          at(number, "scope values have the single key 'url', not '" + std::string(key) + "'"));
    }
    // The value is the whole remainder of the line, inner spaces included. A "#" within it is
    // kept, since comments are recognised only at the start of a line: "allow url a#b" stores
    // "a#b".
    if (rest.empty())
      return unexpected(at(number, "'" + std::string(verb) + " url' needs a value"));
    (verb == "allow" ? scope->allow : scope->deny).push_back(ScopeValue{std::string(rest)});
  }
  return out;
}

}  // namespace veloran::permissions
