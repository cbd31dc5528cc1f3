// The toolkit-free halves of the shell's built-in services: events between documents, and the
// folders the path service names.
#include "shell/builtin/builtin.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "shell/gtk/policy/folders.hpp"
#include "tests/unit/service_calls.hpp"

namespace veloran::shell::builtin {
namespace {

using calls::call_from;
using calls::run;

// One delivery as the back end sees it: web view, document token, handler, and the event read
// back from its text.
struct Seen {
  std::string label, document;
  std::int64_t handler;
  // Parsed, so the checks compare values and do not depend on the spacing or key order of the
  // text.
  nlohmann::json message;
};

TEST(EventService, DeliversToListeningDocumentsUntilTheyGo) {
  std::vector<Seen> ran;
  // The callback writes straight into `ran` and the checks read it right after each call, so a
  // delivery must have happened by the time the emit returns. Text that is not JSON makes parse
  // throw, which fails the test.
  EventService events([&](const EventService::Delivery& d) {
    ran.push_back({d.webview_label, d.document_token, d.handler, nlohmann::json::parse(d.message)});
  });
  // The answer to `listen` is the listener's id; it is kept because the event delivered to that
  // listener must carry the same one.
  const auto a = run(events, call_from("main", "listen", {{"event", "ping"}, {"handler", 4}}));
  ASSERT_TRUE(a) << a.error();
  run(events, call_from("panel", "listen", {{"event", "ping"}, {"handler", 9}}));
  // A second listener of the panel on another name: it must stay quiet for `ping`, so the emit
  // below makes two deliveries and not three.
  run(events, call_from("panel", "listen", {{"event", "other"}, {"handler", 1}}));

  // An emit without a target reaches the listeners of that name in both web views, the sender's
  // own included, in the order they were registered: main first, then panel.
  run(events, call_from("main", "emit", {{"event", "ping"}, {"payload", {{"n", 7}}}}));
  ASSERT_EQ(ran.size(), 2u);
  EXPECT_EQ(ran[0].label, "main");
  EXPECT_EQ(ran[0].document, "doc-main");  // to the listening document alone
  EXPECT_EQ(ran[0].handler, 4);
  EXPECT_EQ(ran[0].message,
            (nlohmann::json{{"event", "ping"}, {"id", a->get<int>()}, {"payload", {{"n", 7}}}}));
  EXPECT_EQ(ran[1].label, "panel");
  EXPECT_EQ(ran[1].document, "doc-panel");

  ran.clear();
  // Main listens for `ping` as well, so the single delivery shows that the target's label narrows
  // the choice.
  run(events,
      call_from("main", "emit_to",
                {{"event", "ping"}, {"target", {{"kind", "Webview"}, {"label", "panel"}}}}));
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].label, "panel");

  ran.clear();
  // Both of the panel's listeners must go: of the two emits that follow, `ping` finds only main
  // and `other` finds nobody, which makes one delivery in all.
  events.forget("panel");
  run(events, call_from("main", "emit", {{"event", "ping"}}));
  run(events, call_from("main", "emit", {{"event", "other"}}));
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].label, "main");

  const struct {
    nlohmann::json args;
    const char* error;
  } bad[] = {
      {{{"event", "bad name!"}},
       "invalid event name `bad name!`: use letters, digits and - / : _ only"},
      {nlohmann::json::object(), "missing argument `event`"},
      {{{"event", "x"}, {"target", {{"kind", "Nowhere"}}}}, "unknown event target kind `Nowhere`"},
      {{{"event", "x"}, {"target", {{"kind", "Window"}}}}, "event target `Window` needs a label"},
      {{{"event", "veloran:menu"}}, "events named `veloran:...` are the shell's own"},
  };
  for (const auto& c : bad) {
    // The error text is compared whole, since it is what the calling page gets to read.
    const auto answer = run(events, call_from("main", "emit_to", c.args));
    ASSERT_FALSE(answer) << c.args.dump();
    EXPECT_EQ(answer.error(), c.error);
  }

  // What the shell raises itself reaches the one document it is meant for.
  run(events, call_from("panel", "listen", {{"event", "veloran:menu"}, {"handler", 2}}));
  // Listening for a `veloran:` name is allowed although emitting one was refused above. Both web
  // views listen here, so one delivery proves that raise picks the document by its label and not
  // just by the event's name.
  run(events, call_from("main", "listen", {{"event", "veloran:menu"}, {"handler", 3}}));
  ran.clear();
  events.raise("panel", "veloran:menu", {{"id", "x"}});
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].label, "panel");
}

TEST(EventService, PayloadsStayDataAndListenersAnswerToTheirOwnDocument) {
  std::vector<Seen> ran;
  EventService events([&](const EventService::Delivery& d) {
    ran.push_back({d.webview_label, d.document_token, d.handler, nlohmann::json::parse(d.message)});
  });
  // The last argument is the document token: "A" and "B" stand for two documents that share the
  // web view `main`.
  const auto id = run(events, call_from("main", "listen", {{"event", "e"}, {"handler", 1}}, "A"));
  ASSERT_TRUE(id) << id.error();

  // Another document in the same web view (or one that guesses the id) cannot stop it.
  run(events, call_from("main", "unlisten", {{"event", "e"}, {"eventId", *id}}, "B"));
  // The token matches here but the web view does not, the reverse of the call before. Both must
  // match for a listener to be removed, and the delivery checked below shows that neither call
  // removed it.
  run(events, call_from("panel", "unlisten", {{"event", "e"}, {"eventId", *id}}, "A"));
  // A payload is sent as JSON text, so a key such as "__proto__" arrives as a key.
  const nlohmann::json payload = {{"__proto__", {{"polluted", true}}}, {"text", "</script>"}};
  // Document B sends and document A receives: what counts is who listens, not who emits.
  run(events, call_from("main", "emit", {{"event", "e"}, {"payload", payload}}, "B"));
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_EQ(ran[0].document, "A");
  EXPECT_EQ(ran[0].message["payload"], payload);

  run(events, call_from("main", "unlisten", {{"event", "e"}, {"eventId", *id}}, "A"));
  // `ran` is not cleared before this, so a count that is still 1 means the emit found no listener
  // once A itself had removed it.
  run(events, call_from("main", "emit", {{"event", "e"}}, "A"));
  EXPECT_EQ(ran.size(), 1u);
}

// As a Linux desktop answers them (shell/gtk/policy/folders.hpp).
TEST(PathService, NamesTheApplicationsAndTheDesktopsFolders) {
  // Only some of the desktop's folders are filled in; the video folder is left out on purpose, to
  // see how a missing one is answered.
  gtk::policy::XdgFolders xdg;
  xdg.home = "/home/u";
  xdg.data = "/home/u/.local/share";
  xdg.config = "/home/u/.config";
  xdg.cache = "/home/u/.cache";
  xdg.download = "/home/u/Downloads";
  xdg.executable_dir = "/usr/bin";
  const Folders f = gtk::policy::xdg_folders(xdg);
  const std::string id = "com.example.app";
  // The optional keeps two answers apart: an empty string is a known name without a folder on this
  // desktop, nullopt a name that is not known at all.
  const struct {
    const char* name;
    std::optional<std::string> folder;
  } cases[] = {
      {"appData", "/home/u/.local/share/com.example.app"},
      {"appConfig", "/home/u/.config/com.example.app"},
      {"appCache", "/home/u/.cache/com.example.app"},
      {"appLog", "/home/u/.local/share/com.example.app/logs"},
      {"download", "/home/u/Downloads"},
      {"video", ""},  // this desktop has none
      {"resource", "/usr/bin"},
      {"executable", "/home/u/.local/bin"},
      {"nosuch", std::nullopt},
  };
  // The application's own folders are a base folder plus the id, so `appCache` is "/home/u/.cache"
  // and "/com.example.app"; `appLog` goes one level further, into "logs" under the data folder.
  for (const auto& c : cases) EXPECT_EQ(named_folder(c.name, f, id), c.folder) << c.name;

  auto path = path_service(f, id);
  Invocation call;
  call.operation = "resolve_directory";
  call.args = {{"directory", "video"}};
  const auto none = run(*path, call);
  ASSERT_FALSE(none);
  // What named_folder gives as an empty string becomes an error here, so a page is not handed an
  // empty path to build on.
  EXPECT_EQ(none.error(), "there is no `video` folder on this desktop");
  call.args = {{"directory", "appData"}, {"path", "x/y"}};
  const auto joined = run(*path, call);
  ASSERT_TRUE(joined) << joined.error();
  EXPECT_EQ(*joined, "/home/u/.local/share/com.example.app/x/y");
}

// Every name a page may use is one folder, and a Linux desktop with every base and user folder
// answers each of them.
TEST(PathService, EveryPageNameIsAFolderTheLinuxDesktopAnswers) {
  const char* names[] = {"audio",    "cache",      "config",    "data",    "localData",
                         "document", "download",   "picture",   "public",  "video",
                         "desktop",  "template",   "home",      "temp",    "runtime",
                         "font",     "executable", "appConfig", "appData", "appLocalData",
                         "appCache", "appLog",     "resource"};
  // The fields are filled by position, each with a value of its own and none empty, so an empty
  // answer below can only come from how a name is mapped to its folder.
  gtk::policy::XdgFolders xdg{"/h", "/c", "/g", "/d", "/r", "/t", "/a", "/o",
                              "/w", "/p", "/s", "/v", "/k", "/m", "/x"};
  std::set<Folder> seen;
  for (const char* name : names) {
    const auto folder = folder_named(name);
    ASSERT_TRUE(folder) << name;
    // insert reports false for a folder already in the set, which catches two names that lead to
    // the same one.
    EXPECT_TRUE(seen.insert(*folder).second) << name << " names a folder twice";
    EXPECT_FALSE(gtk::policy::xdg_folder(*folder, xdg, "id").empty()) << name;
  }
  // The last enumerator's value plus one is the number of folders, provided Resource stays last
  // and the values run from 0 without gaps. A folder added before it but not named in the list
  // above makes this fail; one added after it would go unnoticed.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Folder::Resource) + 1);
  // Names are case-sensitive: `download` is in the list, `Download` is not a name.
  EXPECT_FALSE(folder_named("Download"));
}

}  // namespace
}  // namespace veloran::shell::builtin
