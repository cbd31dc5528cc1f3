/*
 * Turns a permission source into lists of entries and answers calls against them. Building gives
 * each command one local and one remote entry, the remote ones sharing a URL pattern made from the
 * workspace origin. A check decides whether the command is held to the list, then resolves it:
 * denying entries are tried first, and after them the allowing entries that fit are copied out.
 * Both passes share a window label fetched on demand and the authority's memo of the last address
 * test. Splitting a command into service and operation is a separate step that consults no list.
 */
#include "core/permissions/permissions.hpp"

#include "core/workspace_origin.hpp"

#include <fnmatch.h>

#include <utility>

namespace veloran::permissions {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";
const std::string kMainWindow = "main";

// The pattern for every page under the workspace origin, whatever its path, query or fragment.
Result<url::UrlPattern, std::string> workspace_pattern(const std::string& text) {
  auto init = url::parse_constructor_string(text);
  if (!init) return unexpected("workspace pattern '" + text + "': " + init.error());
  // Without a scheme every unset component would become a wildcard and the pattern would cover
  // any page anywhere; the string form of a URL pattern needs one when there is no base.
  if (!init->protocol || init->protocol->empty()) {
    return unexpected("workspace pattern '" + text + "' has no scheme");
  }
  // Missing and empty are treated alike, because an empty component would match only addresses
  // that have no query or no fragment.
  auto wildcard_if_empty = [](std::optional<std::string>& component) {
    if (!component || component->empty()) component.emplace("*");
  };
  wildcard_if_empty(init->search);
  wildcard_if_empty(init->hash);
  // A pathname of "/" would cover the root page alone, so it is widened to "*"; a longer pathname
  // is kept as written.
  if (!init->pathname || init->pathname->empty() || *init->pathname == "/") {
    init->pathname.emplace("*");
  }
  auto pattern = url::UrlPattern::compile(*init);
  if (!pattern) return unexpected("workspace pattern '" + text + "': " + pattern.error());
  return std::move(*pattern);
}

// Resolves the window label on first use only, so that a call no entry could fit does not ask
// for it.
class LazyLabel {
 public:
  // Keeps a reference to the caller's function, not a copy, so the function must outlive this
  // object.
  explicit LazyLabel(const std::function<std::string()>& get) : get_(get) {}
  const std::string& operator()() {
    if (!value_) value_ = get_();
    return *value_;
  }

 private:
  const std::function<std::string()>& get_;
  std::optional<std::string> value_;
};

bool any_match(const std::vector<std::string>& patterns, std::string_view text) {
  for (const auto& p : patterns) {
    if (wildcard_match(p, text)) return true;
  }
  return false;
}

// The memo holds one answer, keyed by the pattern's address and the URL text; a change in either
// runs the test again. Keying by address works because the authority's list is const, so its
// patterns stay in place. A template, since the memo type is private to Authority and cannot be
// named here.
template <class Memo>
bool address_matches(const url::UrlPattern& pattern, const std::string& url, Memo& memo) {
  if (memo.pattern != &pattern || memo.url != url) {
    memo.pattern = &pattern;
    memo.url = url;
    memo.matches = pattern.test(std::string_view(url));
  }
  return memo.matches;
}

// Tests run from cheap to costly: the context, then the address for remote callers, then the web
// view label, and last the window label, which may call back into the caller. A remote entry
// without a pattern fits nothing, nor does an entry with neither web views nor windows.
template <class Memo>
bool fits(const Entry& entry, LazyLabel& window_label, std::string_view webview_label,
          const CallerOrigin& origin, Memo& memo) {
  if (entry.context != origin.kind) return false;
  if (origin.kind == ExecutionContext::Remote &&
      (!entry.pattern || !address_matches(*entry.pattern, origin.url, memo))) {
    return false;
  }
  return any_match(entry.webviews, webview_label) ||
         (!entry.windows.empty() && any_match(entry.windows, window_label()));
}

}  // namespace

CallerOrigin CallerOrigin::local() { return {ExecutionContext::Local, {}}; }
CallerOrigin CallerOrigin::remote(std::string url) {
  return {ExecutionContext::Remote, std::move(url)};
}

Result<PermissionList, std::string> build_permission_list(std::string_view workspace_origin,
                                                          const PermissionSource& source) {
  const auto normal = normalize_workspace_origin(workspace_origin);
  if (!normal) return unexpected(normal.error());
  // An origin in another spelling is reported, not silently corrected, so the pattern below is
  // built from exactly the text the caller passed.
  if (normal->origin != workspace_origin) {
    return unexpected("the workspace origin '" + std::string(workspace_origin) +
                      "' is not in its normal form '" + normal->origin + "'");
  }
  const std::string text = workspace_pattern_text(workspace_origin);
  auto pattern = workspace_pattern(text);
  if (!pattern) return unexpected(pattern.error());
  // One compiled pattern, shared by the remote entries of every command.
  const auto shared = std::make_shared<const url::UrlPattern>(std::move(*pattern));

  // The denied entries, command scopes and enforce_app_commands keep their defaults: a list built
  // here denies nothing by entry and leaves the local page's non-plugin commands unenforced.
  PermissionList list;
  for (const auto& command : source.commands) {
    Entry local;
    local.context = ExecutionContext::Local;
    local.windows = {kMainWindow};

    Entry remote;
    remote.context = ExecutionContext::Remote;
    remote.pattern = shared;
    remote.pattern_text = text;
    remote.windows = {kMainWindow};

    // A repeated command would find its entries already present; it is an error here too, for
    // sources that did not come from the parser.
    auto [it, fresh] = list.allowed.try_emplace(command);
    if (!fresh) return unexpected("duplicate command '" + command + "'");
    it->second.push_back(std::move(local));
    it->second.push_back(std::move(remote));
  }
  for (const auto& [service, scope] : source.service_scopes) {
    list.service_scopes.emplace(service, scope);
  }
  return list;
}

bool wildcard_match(std::string_view pattern, std::string_view text) {
  // fnmatch needs NUL-terminated strings; an embedded NUL would cut either short, so a text or
  // pattern containing one matches nothing.
  if (pattern.find('\0') != std::string_view::npos || text.find('\0') != std::string_view::npos) {
    return false;
  }
  const std::string p(pattern);
  const std::string t(text);
  return ::fnmatch(p.c_str(), t.c_str(), 0) == 0;
}

Authority::Authority(PermissionList list) : list_(std::move(list)) {}

std::optional<std::vector<Entry>> Authority::resolve(
    std::string_view command, const std::function<std::string()>& window_label,
    std::string_view webview_label, const CallerOrigin& origin) const {
  LazyLabel label(window_label);

  // One fitting denial settles the call, even when an allowing entry would fit as well.
  if (const auto denied = list_.denied.find(command); denied != list_.denied.end()) {
    for (const auto& entry : denied->second) {
      if (fits(entry, label, webview_label, origin, memo_)) return std::nullopt;
    }
  }
  const auto allowed = list_.allowed.find(command);
  if (allowed == list_.allowed.end()) return std::nullopt;

  std::vector<Entry> kept;
  for (const auto& entry : allowed->second) {
    if (fits(entry, label, webview_label, origin, memo_)) kept.push_back(entry);
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

Authority::Decision Authority::check(std::string_view command,
                                     const std::function<std::string()>& window_label,
                                     std::string_view webview_label,
                                     const CallerOrigin& origin) const {
  bool enforced;
  // This name also begins with "plugin:", so it has to be tested before the prefix or it would be
  // enforced.
  if (command == kFetchChannelData) {
    enforced = false;
  } else if (command.starts_with(kPluginPrefix)) {
    enforced = true;
  } else {
    enforced = origin.kind == ExecutionContext::Remote || list_.enforce_app_commands;
  }

  // Resolved even when not enforced, so that fitting entries still travel with the decision. If
  // nothing is resolved, an unenforced call is admitted with an empty entry list.
  auto resolved = resolve(command, window_label, webview_label, origin);
  if (resolved) return {true, std::move(*resolved), {}};
  if (enforced) return {false, {}, not_allowed(command)};
  return {true, {}, {}};
}

// The pointer leads into the authority's own list and must not outlive the authority; null means
// that no scope is recorded for the service.
const Scope* Authority::service_scope(std::string_view service) const {
  const auto it = list_.service_scopes.find(service);
  return it == list_.service_scopes.end() ? nullptr : &it->second;
}

const Scope* Authority::command_scope(std::uint64_t id) const {
  const auto it = list_.command_scopes.find(id);
  return it == list_.command_scopes.end() ? nullptr : &it->second;
}

// "plugin:a|b" gives service "a" and operation "b"; "plugin:a" gives an empty operation, and
// "open" is an application command. The form of the names is not checked.
Target split_command(std::string_view command) {
  if (!command.starts_with(kPluginPrefix)) return {false, {}, std::string(command)};
  command.remove_prefix(kPluginPrefix.size());
  const auto bar = command.find('|');
  if (bar == std::string_view::npos) return {true, std::string(command), {}};
  std::string_view operation = command.substr(bar + 1);
  // The operation ends at a second bar, so "plugin:a|b|c" gives operation "b".
  operation = operation.substr(0, operation.find('|'));
  return {true, std::string(command.substr(0, bar)), std::string(operation)};
}

std::string plugin_not_found(std::string_view service) {
  return "plugin " + std::string(service) + " not found";
}

std::string command_not_found(std::string_view operation_or_name) {
  return "Command " + std::string(operation_or_name) + " not found";
}

std::string not_allowed(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace veloran::permissions
