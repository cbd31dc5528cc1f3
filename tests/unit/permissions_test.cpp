/*
 * Checks the list of commands that pages may call, from its text form to the decision on a single
 * call. A source text is parsed, combined with a workspace origin into a `PermissionList`, and
 * moved into an `Authority`, which answers for a command, window, web view and page. The shipped
 * file is parsed once and shared, while each test builds its own list and may change it before
 * handing it over. Tables of `Case` rows run through `expect_decision`; further tests cover the
 * wildcard matcher, the splitting of command names and the source grammar on their own.
 */
#include "core/permissions/permissions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/permissions/source.hpp"

namespace veloran::permissions {
namespace {

constexpr std::string_view kWorkspace = "https://ws.example.com";

// A file that cannot be opened gives an empty text here. That parses without error into an empty
// list, so the fault shows up as wrong counts in the tests below and not as an exception.
std::string read_source_file() {
  std::ifstream in(std::string(VELORAN_SOURCE_DIR) + "/page/permissions.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The function-local static parses the file at the first call, and later calls get the same
// object. Callers get it const, since a change would leak into other tests. If parsing throws, the
// static stays uninitialised and the next call tries again.
const PermissionSource& shipped_source() {
  static const PermissionSource source = [] {
    const std::string text = read_source_file();
    auto parsed = parse_permission_source(text);
    if (!parsed) throw std::runtime_error("page/permissions.txt: " + parsed.error());
    return *parsed;
  }();
  return source;
}

// Builds a new list at each call, so a test can add denials or set flags without touching the
// others. A failed build throws, which ends the calling test with the error text.
PermissionList shipped_list(std::string_view origin) {
  auto list = build_permission_list(origin, shipped_source());
  if (!list) throw std::runtime_error(list.error());
  return std::move(*list);
}

// The authority takes the window's label as a function. The lambda holds its own copy of the
// label, so it stays valid after the argument is gone.
std::function<std::string()> window(std::string label) {
  return [label = std::move(label)] { return label; };
}

// --- The shipped file --------------------------------------------------------------------------

TEST(PermissionSourceFile, ListsEveryServiceCommandOnceWithTwoEntries) {
  // The counts add up to the 110 commands checked below. A command added to or removed from the
  // shipped file needs its number and the total changed here.
  const std::map<std::string, std::size_t> expected_per_service = {
      {"app", 8},           {"event", 4},   {"image", 5},  {"menu", 22},
      {"notification", 16}, {"opener", 2},  {"path", 8},   {"resources", 1},
      {"tray", 12},         {"webview", 4}, {"window", 28}};
  const PermissionList list = shipped_list(kWorkspace);

  std::map<std::string, std::size_t> per_service;
  for (const auto& [command, entries] : list.allowed) {
    ++per_service[split_command(command).service];
    // The fixed indexes below need exactly two entries, so a different count must stop the test
    // here.
    ASSERT_EQ(entries.size(), 2u) << command;
    EXPECT_EQ(entries[0].context, ExecutionContext::Local) << command;
    // The local entry carries no address pattern because its context alone identifies the caller;
    // the remote one is tied to the workspace origin with a wildcard after the slash.
    EXPECT_FALSE(entries[0].pattern) << command;
    EXPECT_EQ(entries[1].context, ExecutionContext::Remote) << command;
    EXPECT_TRUE(entries[1].pattern) << command;
    EXPECT_EQ(entries[1].pattern_text, "https://ws.example.com/*") << command;
    for (const auto& e : entries) {
      EXPECT_EQ(e.windows, std::vector<std::string>{"main"}) << command;
      EXPECT_TRUE(e.webviews.empty()) << command;
      EXPECT_FALSE(e.scope.has_value()) << command;
    }
  }
  EXPECT_EQ(per_service, expected_per_service);
  EXPECT_EQ(list.allowed.size(), 110u);
  EXPECT_TRUE(list.denied.empty());
  EXPECT_FALSE(list.enforce_app_commands);

  // Within each service the file lists the commands in byte order, as the map does.
  const auto& commands = shipped_source().commands;
  // `is_sorted` lets equal neighbours pass, but the parser already refuses a duplicate command, so
  // the order is strict.
  EXPECT_TRUE(std::is_sorted(commands.begin(), commands.end()));
}

TEST(PermissionSourceFile, OpenerScopeAllowsTheFourLinkKinds) {
  const Authority authority(shipped_list(kWorkspace));
  const Scope* opener = authority.service_scope("opener");
  ASSERT_NE(opener, nullptr);
  // Vectors compare in order, so the patterns must also stand in the file in this sequence.
  const std::vector<ScopeValue> allow = {{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}};
  EXPECT_EQ(opener->allow, allow);
  EXPECT_TRUE(opener->deny.empty());
  // A service without a scope section gives a null pointer and not an empty scope. The same holds
  // for a command scope number that the list does not have.
  EXPECT_EQ(authority.service_scope("window"), nullptr);
  EXPECT_EQ(authority.command_scope(0), nullptr);
}

// --- Resolution --------------------------------------------------------------------------------

enum class Expect { LocalEntry, RemoteEntry, NotEnforced, Refused };

// One call and the decision expected for it. `webview` stands last so that rows can leave it out
// and get `main`; rows are filled by position, so a new field belongs at the end.
struct Case {
  std::string command;
  std::string page;  // empty: the local page
  std::string window = "main";
  Expect expect;
  std::string webview = "main";
};

CallerOrigin origin_of(const Case& c) {
  return c.page.empty() ? CallerOrigin::local() : CallerOrigin::remote(c.page);
}

// Runs one case against the authority. The trace names the case, because a failure in a loop would
// otherwise point at the same line for each row. A failed ASSERT leaves this helper alone, so the
// caller goes on with its next case.
void expect_decision(const Authority& authority, const Case& c) {
  SCOPED_TRACE(c.command + " from '" + c.page + "' in window '" + c.window + "', webview '" +
               c.webview + "'");
  const auto d = authority.check(c.command, window(c.window), c.webview, origin_of(c));
  // An admitted listed command must bring exactly one entry, although the shipped list has two for
  // it: the entry for the other context must be filtered out. `NotEnforced` is admitted too, but
  // with no entries, which tells it apart from a match.
  switch (c.expect) {
    case Expect::LocalEntry:
    case Expect::RemoteEntry: {
      ASSERT_TRUE(d.admitted) << d.error;
      ASSERT_EQ(d.entries.size(), 1u);
      EXPECT_EQ(d.entries[0].context, c.expect == Expect::LocalEntry ? ExecutionContext::Local
                                                                     : ExecutionContext::Remote);
      EXPECT_TRUE(d.error.empty());
      break;
    }
    case Expect::NotEnforced:
      EXPECT_TRUE(d.admitted);
      EXPECT_TRUE(d.entries.empty());
      EXPECT_TRUE(d.error.empty());
      break;
    case Expect::Refused:
      EXPECT_FALSE(d.admitted);
      EXPECT_TRUE(d.entries.empty());
      // The refusal repeats the command as the caller sent it, which matters for rows such as
      // `plugin:window|title|extra`.
      EXPECT_EQ(d.error, "Command " + c.command + " not allowed by ACL");
      break;
  }
}

// This command is on the shipped list, so a refusal in a row that uses it comes from the page or
// the window and not from the name.
const std::string kTitle = "plugin:window|title";
const std::string kApp = "https://ws.example.com/calendarapp/";

// Rows for the workspace origin, returned by value so that a caller can reorder its own copy. The
// refused addresses place the workspace's name where it is not the host: before an `@` it is user
// information, and after `?`, `#` or a later slash it is mere text. A longer or shorter host,
// another scheme and another port fail as well. In the percent-encoded rows `%77%73` reads as `ws`
// and `%2E` as a dot.
std::vector<Case> workspace_cases() {
  const std::string fetch(kFetchChannelData);
  return {
      {kTitle, kApp, "main", Expect::RemoteEntry},
      {kTitle, "", "main", Expect::LocalEntry},
      {"plugin:app|version", kApp, "main", Expect::RemoteEntry},
      {"plugin:opener|open_url", "", "main", Expect::LocalEntry},
      // Anything under the origin.
      {kTitle, "https://ws.example.com", "main", Expect::RemoteEntry},
      {kTitle, "https://ws.example.com/", "main", Expect::RemoteEntry},
      {kTitle, "https://ws.example.com/a/b/c?x=1&y=2#frag", "main", Expect::RemoteEntry},
      {kTitle, "https://ws.example.com/?q", "main", Expect::RemoteEntry},
      {kTitle, "https://ws.example.com/#only-a-fragment", "main", Expect::RemoteEntry},
      // Forms the address parser brings back to the workspace host and default port.
      {kTitle, "https://WS.EXAMPLE.COM/calendarapp/", "main", Expect::RemoteEntry},
      {kTitle, "https://ws%2Eexample%2Ecom/calendarapp/", "main", Expect::RemoteEntry},
      {kTitle, "https://%77%73.example.com/", "main", Expect::RemoteEntry},
      {kTitle, "HTTPS://ws.example.com./x", "main", Expect::Refused},  // trailing dot stays
      {kTitle, "https://ws.example.com:443/x", "main", Expect::RemoteEntry},
      // Other places.
      {kTitle, "https://other.example.com/calendarapp/", "main", Expect::Refused},
      {kTitle, "http://ws.example.com/", "main", Expect::Refused},
      {kTitle, "https://sub.ws.example.com/", "main", Expect::Refused},
      {kTitle, "https://ws.example.com@evil.test/", "main", Expect::Refused},
      {kTitle, "https://evil.test/?u=https://ws.example.com/", "main", Expect::Refused},
      {kTitle, "https://evil.test/https://ws.example.com/", "main", Expect::Refused},
      {kTitle, "https://evil.test/#https://ws.example.com/", "main", Expect::Refused},
      {kTitle, "https://ws.example.com.evil.test/", "main", Expect::Refused},
      {kTitle, "https://evilws.example.com/", "main", Expect::Refused},
      {kTitle, "https://ws.example.com:8443/", "main", Expect::Refused},
      {kTitle, "https://ws.example.co/", "main", Expect::Refused},
      {kTitle, "wss://ws.example.com/", "main", Expect::Refused},
      {kTitle, "not a url", "main", Expect::Refused},
      {kTitle, "", "main", Expect::LocalEntry},
      // Windows: exact, case-sensitive label; the web view label does not enter into it.
      {kTitle, kApp, "Main", Expect::Refused},
      {kTitle, "", "Main", Expect::Refused},
      {kTitle, kApp, "main2", Expect::Refused},
      {kTitle, kApp, "main", Expect::RemoteEntry, "some-other-webview"},
      {kTitle, kApp, "main", Expect::RemoteEntry, ""},
      {kTitle, kApp, "other", Expect::Refused, "main"},
      // Commands not on the list, by name as sent.
      {"plugin:window|set_title", kApp, "main", Expect::Refused},
      {"plugin:window|set_title", "", "main", Expect::Refused},
      {"plugin:opener|open_path", "", "main", Expect::Refused},
      {"plugin:notification|listChannels", kApp, "main", Expect::Refused},
      {"plugin:window|Title", kApp, "main", Expect::Refused},
      {"plugin:window|title|extra", kApp, "main", Expect::Refused},
      {"plugin:nosuch|op", "", "main", Expect::Refused},
      {"plugin:nosuch", kApp, "main", Expect::Refused},
      // The application's own commands are held only for remote callers.
      {"foo", "", "main", Expect::NotEnforced},
      {"foo", "", "elsewhere", Expect::NotEnforced},
      {"foo", kApp, "main", Expect::Refused},
      {"foo", "https://evil.test/", "main", Expect::Refused},
      // The bridge's own channel fetch is never held.
      {fetch, "", "main", Expect::NotEnforced},
      {fetch, kApp, "main", Expect::NotEnforced},
      {fetch, "https://evil.test/", "other", Expect::NotEnforced},
  };
}

TEST(Authority, DecidesEachCallerAndCommand) {
  const Authority authority(shipped_list(kWorkspace));
  for (const auto& c : workspace_cases()) expect_decision(authority, c);
}

// With a port in the origin, the port is part of what must match. Leaving it out and writing 443
// mean the same for https, and neither equals 48443. The loopback number is refused too: hosts are
// compared as written, without looking up the name.
TEST(Authority, WorkspaceWithPort) {
  const Authority authority(shipped_list("https://localhost:48443"));
  const std::vector<Case> cases = {
      {kTitle, "https://localhost:48443/calendarapp/?a#b", "main", Expect::RemoteEntry},
      {kTitle, "https://LOCALHOST:48443/", "main", Expect::RemoteEntry},
      {kTitle, "https://localhost/calendarapp/", "main", Expect::Refused},
      {kTitle, "https://localhost:443/calendarapp/", "main", Expect::Refused},
      {kTitle, "https://localhost:48444/", "main", Expect::Refused},
      {kTitle, "http://localhost:48443/", "main", Expect::Refused},
      {kTitle, "https://127.0.0.1:48443/", "main", Expect::Refused},
      {kTitle, "", "main", Expect::LocalEntry},
  };
  for (const auto& c : cases) expect_decision(authority, c);
}

// Uses a hand-made list to show how `resolve` filters several entries for one command. An entry
// fits when its context and address pattern fit and its window or web view list has a match; an
// empty list matches nothing.
TEST(Authority, ResolveKeepsMatchingEntriesInListOrder) {
  PermissionList list;
  auto pattern = url::UrlPattern::compile(std::string_view("https://*.example.com/*"));
  ASSERT_TRUE(pattern) << pattern.error();
  const auto shared = std::make_shared<const url::UrlPattern>(*pattern);
  // The texts `w` and `v` are mere markers, not the pattern's real text, so that the checks can
  // tell which entry came back. The 7 is the key under which the command's scope is stored below.
  Entry by_window{ExecutionContext::Remote, shared, "w", {"ma*"}, {}, std::uint64_t{7}};
  Entry by_webview{ExecutionContext::Remote, shared, "v", {}, {"panel-?"}, std::nullopt};
  Entry local{ExecutionContext::Local, nullptr, "", {"*"}, {}, std::nullopt};
  // The local entry stands between the two remote ones, so a remote caller's result must skip it
  // and still keep the order.
  list.allowed["plugin:x|y"] = {by_window, local, by_webview};
  list.command_scopes[7] = Scope{{{"https://*"}}, {}};
  const Authority authority(std::move(list));

  const auto remote = CallerOrigin::remote("https://a.example.com/");
  auto both = authority.resolve("plugin:x|y", window("main"), "panel-1", remote);
  ASSERT_TRUE(both);
  ASSERT_EQ(both->size(), 2u);
  EXPECT_EQ((*both)[0].pattern_text, "w");
  EXPECT_EQ((*both)[1].pattern_text, "v");

  // `other` does not match `ma*`, so the first entry drops out, while `panel-2` matches `panel-?`
  // and keeps the second.
  auto webview_only = authority.resolve("plugin:x|y", window("other"), "panel-2", remote);
  ASSERT_TRUE(webview_only);
  ASSERT_EQ(webview_only->size(), 1u);
  EXPECT_EQ((*webview_only)[0].pattern_text, "v");

  // `?` stands for exactly one character, so `panel-10` has one too many, and with the window not
  // matching either nothing is left. In the next call the window and the web view fit, but the
  // page lies outside the pattern.
  EXPECT_FALSE(authority.resolve("plugin:x|y", window("other"), "panel-10", remote));
  EXPECT_FALSE(authority.resolve("plugin:x|y", window("main"), "panel-1",
                                 CallerOrigin::remote("https://example.org/")));

  ASSERT_NE(authority.command_scope(7), nullptr);
  EXPECT_EQ(authority.command_scope(7)->allow.front().url, "https://*");
}

// The denial is tied to the local context and to one command. It beats the allowing entry for the
// local page, while the remote page and another command of the same service keep theirs.
TEST(Authority, DenyingEntryWins) {
  PermissionList list = shipped_list(kWorkspace);
  list.denied[kTitle] = {Entry{ExecutionContext::Local, nullptr, "", {"main"}, {}, {}}};
  const Authority authority(std::move(list));
  expect_decision(authority, {kTitle, "", "main", Expect::Refused});
  expect_decision(authority, {kTitle, kApp, "main", Expect::RemoteEntry});
  expect_decision(authority, {"plugin:window|theme", "", "main", Expect::LocalEntry});
}

// With this flag set, an application command that is not listed is refused even to the local page,
// where it would otherwise pass unchecked. A listed one is admitted through its entry, and the
// channel fetch stays exempt.
TEST(Authority, EnforceAppCommandsHoldsLocalCallers) {
  PermissionList list = shipped_list(kWorkspace);
  list.enforce_app_commands = true;
  // Borrows the entries of a shipped command, which gives the new name the same two callers.
  list.allowed["listed_app_command"] = list.allowed.at(kTitle);
  const Authority authority(std::move(list));
  expect_decision(authority, {"foo", "", "main", Expect::Refused});
  expect_decision(authority, {"listed_app_command", "", "main", Expect::LocalEntry});
  expect_decision(authority, {std::string(kFetchChannelData), "", "main", Expect::NotEnforced});
}

TEST(Authority, RemembersNoStaleAnswerAcrossCallers) {
  // The authority keeps the last address it tested: in another order of callers, each asked
  // twice, every caller must still get its own decision.
  const Authority authority(shipped_list(kWorkspace));
  auto cases = workspace_cases();
  std::reverse(cases.begin(), cases.end());
  for (const auto& c : cases) {
    // The first call may follow a different address, the second follows its own; both must give
    // the same decision.
    expect_decision(authority, c);
    expect_decision(authority, c);
  }
}

TEST(Authority, BadWorkspaceOriginIsAnError) {
  // The first two origins lack a scheme, and the third has an opening parenthesis that is never
  // closed. Each must come back as a failed result, not as a list that quietly matches nothing.
  for (const char* origin : {"", "ws.example.com", "https://ws.example.com/(unclosed"}) {
    EXPECT_FALSE(build_permission_list(origin, shipped_source())) << origin;
  }
}

// --- Wildcards ---------------------------------------------------------------------------------

TEST(WildcardMatch, ShellStyleOverTheWholeText) {
  struct W {
    const char* pattern;
    const char* text;
    bool match;
  };
  // `*` also matches nothing at all, crosses slashes and takes a leading dot, unlike wildcards for
  // file names; `?` needs one character, which may be a slash. The whole text must match, so
  // `main` fits neither `main2` nor an `xmailto:` sort of prefix, and case counts.
  const W cases[] = {
      {"https://*", "https://a/b?c", true},
      {"https://*", "http://a", false},
      {"https://*", "https://", true},
      {"mailto:*", "mailto:someone@example.com", true},
      {"mailto:*", "xmailto:a", false},
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "", false},
      {"*", "", true},
      {"*", ".hidden/x", true},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"a?c", "a/c", true},
      {"[ab]x", "bx", true},
      {"[ab]x", "cx", false},
      {"[!ab]x", "cx", true},
  };
  for (const auto& w : cases) {
    EXPECT_EQ(wildcard_match(w.pattern, w.text), w.match) << w.pattern << " vs " << w.text;
  }
  // Views into longer strings are compared by their own length.
  const std::string_view longer = "mainframe";
  EXPECT_TRUE(wildcard_match("main", longer.substr(0, 4)));
  // A text with a zero byte inside matches nothing, not even `*`. The explicit length 3 is needed,
  // since a view made from the bare literal would end at that byte.
  EXPECT_FALSE(wildcard_match("*", std::string_view("a\0b", 3)));
}

// --- Command names -----------------------------------------------------------------------------

TEST(SplitCommand, ServiceAndOperation) {
  struct S {
    const char* command;
    bool plugin;
    const char* service;
    const char* operation;
  };
  // The prefix is case-sensitive, so `Plugin:a|b` counts as an application command and is kept
  // whole as the operation. A second bar ends the operation: `a|b|c` gives `b`, and the rest is
  // dropped. A missing bar leaves the operation empty.
  const S cases[] = {
      {"plugin:window|title", true, "window", "title"},
      {"plugin:nosuch", true, "nosuch", ""},
      {"plugin:a|b|c", true, "a", "b"},
      {"plugin:|x", true, "", "x"},
      {"plugin:a|", true, "a", ""},
      {"foo", false, "", "foo"},
      {"Plugin:a|b", false, "", "Plugin:a|b"},
  };
  for (const auto& s : cases) {
    const Target t = split_command(s.command);
    EXPECT_EQ(t.plugin, s.plugin) << s.command;
    EXPECT_EQ(t.service, s.service) << s.command;
    EXPECT_EQ(t.operation, s.operation) << s.command;
  }
  EXPECT_EQ(plugin_not_found("nosuch"), "plugin nosuch not found");
  EXPECT_EQ(command_not_found("op"), "Command op not found");
  EXPECT_EQ(not_allowed("plugin:a|b"), "Command plugin:a|b not allowed by ACL");
}

// --- Source grammar ----------------------------------------------------------------------------

TEST(PermissionSourceParse, AcceptsCommentsBlanksAndScopes) {
  // The literals join into one source text. It mixes a carriage return, indentation, blanks inside
  // the header brackets, a comment within a section and a last line without a line break; none of
  // these may end up in a stored name or pattern.
  const auto parsed = parse_permission_source(
      "# header\n"
      "\n"
      "plugin:a|one\r\n"
      "  plugin:a|two  \n"
      "[scope a]\n"
      "  # inside\n"
      "allow url https://*\n"
      "deny url https://bad.example/*\n"
      "[ scope b ]\n"
      "allow url tel:*");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->commands, (std::vector<std::string>{"plugin:a|one", "plugin:a|two"}));
  ASSERT_EQ(parsed->service_scopes.size(), 2u);
  EXPECT_EQ(parsed->service_scopes.at("a"), (Scope{{{"https://*"}}, {{"https://bad.example/*"}}}));
  EXPECT_EQ(parsed->service_scopes.at("b"), (Scope{{{"tel:*"}}, {}}));
  // An empty source is valid and lists no commands.
  EXPECT_TRUE(parse_permission_source("")->commands.empty());
}

// Parsing stops with one message that begins with the line number, so the texts are compared
// whole.
TEST(PermissionSourceParse, RejectsWithLineNumber) {
  struct E {
    const char* text;
    const char* error;
  };
  const E cases[] = {
      {"plugin:a|b\n\nplugin:a|b\n", "line 3: duplicate command 'plugin:a|b'"},
      {"frobnicate\n", "line 1: unknown directive 'frobnicate'"},
      {"# c\n[permissions]\n", "line 2: unknown directive '[permissions]'"},
      {"[scope a\n", "line 1: unterminated section header"},
      {"[scope]\n", "line 1: '[scope SERVICE]' needs one service name"},
      {"[scope a b]\n", "line 1: '[scope SERVICE]' needs one service name"},
      {"[scope a]\n[scope a]\n", "line 2: second scope for service 'a'"},
      {"plugin:a\n", "line 1: 'plugin:a' is not of the form plugin:service|operation"},
      {"plugin:|b\n", "line 1: 'plugin:|b' is not of the form plugin:service|operation"},
      {"plugin:a|\n", "line 1: 'plugin:a|' is not of the form plugin:service|operation"},
      {"plugin:a|b|c\n", "line 1: 'plugin:a|b|c' is not of the form plugin:service|operation"},
      {"plugin:a b|c\n", "line 1: 'plugin:a b|c' is not of the form plugin:service|operation"},
      {"window|title\n", "line 1: unknown directive 'window|title'"},
      {"allow url x\n", "line 1: 'allow' outside a [scope ...] section"},
      {"[scope a]\nallow path /x\n", "line 2: scope values have the single key 'url', not 'path'"},
      {"[scope a]\ndeny url\n", "line 2: 'deny url' needs a value"},
      {"[scope a]\nplugin:a|b\n",
       "line 2: command 'plugin:a|b' inside [scope a]; commands come before the scopes"},
  };
  for (const auto& e : cases) {
    const auto parsed = parse_permission_source(e.text);
    // Stops here if the text was accepted, because there would be no error to read below.
    ASSERT_FALSE(parsed) << e.text;
    EXPECT_EQ(parsed.error(), e.error) << e.text;
  }
}

}  // namespace
}  // namespace veloran::permissions
