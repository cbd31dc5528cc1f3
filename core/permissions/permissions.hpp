#pragma once
// The permission list and the authority that holds every command-bridge call to it.
//
// Each allowed command has entries saying from where it may be called: the local page
// (Local) or pages whose address matches a URL pattern (Remote), and in which windows or web
// views (shell-style wildcards on their labels). A call is admitted when one entry fits it.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/scope.hpp"
#include "core/permissions/source.hpp"
#include "core/result.hpp"
#include "core/url/urlpattern.hpp"

namespace veloran::permissions {

// Fetches the data of a channel message too large to travel inline. It belongs to the bridge
// itself, so it is never held to the list.
inline constexpr std::string_view kFetchChannelData = "plugin:__veloran|fetch_channel_data";

enum class ExecutionContext { Local, Remote };

// Who is calling: the local page, or a remote page at the given full address.
struct CallerOrigin {
  ExecutionContext kind = ExecutionContext::Local;
  std::string url;  // the page's full address when Remote, empty when Local

  static CallerOrigin local();
  static CallerOrigin remote(std::string url);
};

struct Entry {
  ExecutionContext context = ExecutionContext::Local;
  // Remote entries: the addresses they cover. Shared, so that copying an admitted entry to travel
  // with its call copies no compiled pattern.
  std::shared_ptr<const url::UrlPattern> pattern;
  std::string pattern_text;            // the pattern as written, for diagnostics
  std::vector<std::string> windows;    // wildcards on window labels
  std::vector<std::string> webviews;   // wildcards on web view labels
  std::optional<std::uint64_t> scope;  // key into PermissionList::command_scopes
};

struct PermissionList {
  std::map<std::string, std::vector<Entry>, std::less<>> allowed;
  std::map<std::string, std::vector<Entry>, std::less<>> denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> service_scopes;
  bool enforce_app_commands = false;  // hold non-plugin commands of the local page too
};

// Grants every command of the source to the local page and to pages under workspace_origin
// ("https://host[:port]"), both in the window "main".
Result<PermissionList, std::string> build_permission_list(std::string_view workspace_origin,
                                                          const PermissionSource& source);

// Shell-style match of the whole text, case-sensitive: '*' any run of characters (including
// '/'), '?' one character, [...] a bracket expression.
bool wildcard_match(std::string_view pattern, std::string_view text);

class Authority {
 public:
  explicit Authority(PermissionList list);

  Authority(const Authority&) = delete;
  Authority& operator=(const Authority&) = delete;

  struct Decision {
    bool admitted = false;
    std::vector<Entry> entries;  // the entries that fit the call
    std::string error;           // why not, when not admitted
  };

  // The entries of `command` that fit the caller, in list order, or nothing when none does or a
  // denying entry fits. window_label is called at most once, and only when an entry needs it.
  // Called on the main thread only: the authority keeps the last answer it gave, unguarded.
  std::optional<std::vector<Entry>> resolve(std::string_view command,
                                            const std::function<std::string()>& window_label,
                                            std::string_view webview_label,
                                            const CallerOrigin& origin) const;

  // Whether the call may go ahead. Commands of services ("plugin:...") are always held to the
  // list; the application's own commands only for remote callers or when enforce_app_commands
  // is set; kFetchChannelData never.
  Decision check(std::string_view command, const std::function<std::string()>& window_label,
                 std::string_view webview_label, const CallerOrigin& origin) const;

  const Scope* service_scope(std::string_view service) const;
  const Scope* command_scope(std::uint64_t id) const;

  const PermissionList& list() const { return list_; }

 private:
  const PermissionList list_;
  // The last address tested against a pattern, and the answer: a document calls many times
  // from the same address, so most checks skip parsing it.
  struct Memo {
    const url::UrlPattern* pattern = nullptr;
    std::string url;
    bool matches = false;
  };
  mutable Memo memo_;
};

// Where a command goes: "plugin:service|operation" to a service, anything else to the
// application's own handlers (plugin false, operation holding the whole name).
struct Target {
  bool plugin = false;
  std::string service;
  std::string operation;
};

Target split_command(std::string_view command);

std::string plugin_not_found(std::string_view service);
std::string command_not_found(std::string_view operation_or_name);
std::string not_allowed(std::string_view command);

}  // namespace veloran::permissions
