// The page command bridge's decisions, from a page's message to its one answer, without a
// display: every refusal and error text, dropped messages, and one answer per call.
#include "shell/dispatch.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/permissions/source.hpp"

namespace veloran::shell {
namespace {

constexpr std::string_view kWorkspace = "https://ws.example.com";
constexpr std::string_view kLocal = "veloran://localhost";
// The wrong key in the table of calls has the same length, so it is refused for its content and
// not for its size.
const std::string kKey(64, 'k');

// Reads the permission file from the source tree and builds the list for the test workspace. The
// decisions expected below therefore follow that file: a permission added or removed there can
// change which calls are admitted.
permissions::Authority shipped_authority() {
  std::ifstream in(std::string(VELORAN_SOURCE_DIR) + "/page/permissions.txt", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto source = permissions::parse_permission_source(text.str());
  EXPECT_TRUE(source) << source.error();
  auto list = permissions::build_permission_list(kWorkspace, *source);
  EXPECT_TRUE(list) << list.error();
  return permissions::Authority(std::move(*list));
}

// Answers `app|name` at once, `app|version` twice, `app|identifier` only when told to, and
// knows no other operation.
class FakeApp final : public Service {
 public:
  std::string_view name() const override { return "app"; }
  // The result says whether the operation is known, not whether it has been answered. On false the
  // dispatcher itself answers "Command ... not found"; on true the service has taken over the
  // reply and may use it now or later.
  bool handle(const Invocation& call, Reply reply) override {
    // Recorded before the operation is examined, so an empty list proves that a call never got as
    // far as the service.
    seen.push_back(call);
    if (call.operation == "name") {
      reply(nlohmann::json("Veloran Calendar"));
    } else if (call.operation == "version") {
      reply(nlohmann::json("0.1.0"));
      reply(unexpected(std::string("a second answer")));
    } else if (call.operation == "identifier") {
      // Moved into a member so that the reply outlives this call and a test can answer after
      // handle has returned.
      later = std::move(reply);
    } else {
      return false;
    }
    return true;
  }
  std::vector<Invocation> seen;
  Reply later;
};

// The order of the members matters: the dispatcher is built from the authority and reaches the app
// through the captured this, so both are declared before it and destroyed after it. Because of
// that captured pointer a Bench has to stay where it was made.
struct Bench {
  permissions::Authority authority = shipped_authority();
  FakeApp app;
  Dispatcher dispatcher{
      authority, kKey, kLocal,
      [this](std::string_view name) -> Service* { return name == "app" ? &app : nullptr; }, false};

  // Suits only calls that are answered before it returns. The callback refers to the local vector,
  // so a reply kept for later needs a test that owns its answers and calls the dispatcher itself.
  std::vector<std::string> send(const std::string& payload,
                                std::optional<Sender> sender = Sender{
                                    "main", "main", "https://ws.example.com/c/"}) {
    std::vector<std::string> answers;
    // The sender is passed as a function that the dispatcher asks during the call. An empty
    // optional stands for a view that no longer exists.
    dispatcher.message(
        payload, [&] { return sender; },
        [&answers](const std::string& text) { answers.push_back(text); });
    return answers;
  }
};

// The arguments are pasted in as raw JSON, so "5" makes them a number and "[]" an array, which is
// how the malformed calls are built. Nothing is escaped, so a command must not contain quotes or
// backslashes.
std::string message(std::string_view command, std::string_view args = "{}") {
  return "{\"key\":\"" + kKey + "\",\"command\":\"" + std::string(command) +
         "\",\"args\":" + std::string(args) + "}";
}

// Answers are compared as text. Objects of nlohmann::json keep their keys sorted, so this gives
// {"error":"...","ok":false} whatever the order written here.
std::string error(std::string_view text) {
  return nlohmann::json({{"ok", false}, {"error", text}}).dump();
}

std::string value(const nlohmann::json& v) {
  return nlohmann::json({{"ok", true}, {"value", v}}).dump();
}

// The cases follow a call through its stages. Permission comes before the search for a service:
// "plugin:nosuch|op" is refused as not allowed, while "plugin:image|new" is admitted and then
// finds no plugin, as the bench knows only "app". "plugin:app|bundle_type" passes both and fails
// because FakeApp does not know the operation.
TEST(Dispatcher, AnswersEveryCallOnceWithItsDecision) {
  // Path, query and fragment are there to show that they do not disturb the match with the
  // workspace origin.
  const Sender workspace{"main", "main", "https://ws.example.com/calendarapp/?q#f"};
  const Sender local{"main", "main", "veloran://localhost/index.html"};
  const Sender other{"main", "main", "https://other.example/"};
  // Has the workspace's origin but labels with a capital letter, so the refusal shows that labels
  // are matched by exact case.
  const Sender other_window{"Main", "Main", "https://ws.example.com/"};
  const struct {
    std::string payload;
    Sender sender;
    // An empty list means that the message is dropped without any answer, as for a missing or
    // wrong key.
    std::vector<std::string> answers;
  } cases[] = {
      {message("plugin:app|name"), workspace, {value("Veloran Calendar")}},
      {message("plugin:app|name"), local, {value("Veloran Calendar")}},
      {message("plugin:app|version"), workspace, {value("0.1.0")}},  // the second answer is dropped
      {message("plugin:app|name"), other, {error("Command plugin:app|name not allowed by ACL")}},
      {message("plugin:app|name"),
       other_window,
       {error("Command plugin:app|name not allowed by ACL")}},
      {message("plugin:window|set_title"),
       workspace,
       {error("Command plugin:window|set_title not allowed by ACL")}},
      {message("plugin:nosuch|op"),
       workspace,
       {error("Command plugin:nosuch|op not allowed by ACL")}},
      {message("plugin:image|new"), workspace, {error("plugin image not found")}},
      {message("plugin:app|bundle_type"), workspace, {error("Command bundle_type not found")}},
      {message("foo"), local, {error("Command foo not found")}},
      {message("foo"), workspace, {error("Command foo not allowed by ACL")}},
      // Malformed calls that carry the key get an answer; the rest are dropped unanswered.
      {message("plugin:app|name", "5"),
       workspace,
       {error("malformed call: the arguments are not an object")}},
      {"{\"key\":\"" + kKey + "\",\"command\":42}",
       workspace,
       {error("malformed call: the command name is not text")}},
      {"{\"key\":\"" + kKey + "\",\"command\":",
       workspace,
       {error("malformed call: the message is not valid JSON")}},
      {"{\"key\":\"" + std::string(64, 'x') + "\",\"command\":\"plugin:app|name\"}", workspace, {}},
      {"{\"command\":\"plugin:app|name\"}", workspace, {}},
      {"not json", workspace, {}},
  };
  for (const auto& c : cases) {
    // A bench for each case, so no recorded call or kept reply carries over.
    Bench bench;
    EXPECT_EQ(bench.send(c.payload, c.sender), c.answers)
        << c.payload << " from " << c.sender.document_address;
  }
}

TEST(Dispatcher, DropsCallsOfViewsThatAreGoingAway) {
  Bench bench;
  EXPECT_TRUE(bench.send(message("plugin:app|name"), std::nullopt).empty());
  // Nothing may reach the service either, since no sender means no origin to check.
  EXPECT_TRUE(bench.app.seen.empty());
  // A malformed call is answered before the view is looked up.
  EXPECT_EQ(bench.send(message("plugin:app|name", "[]"), std::nullopt),
            std::vector<std::string>{error("malformed call: the arguments are not an object")});
}

TEST(Dispatcher, ServicesGetTheAdmittedCallAndMayAnswerLater) {
  Bench bench;
  std::vector<std::string> answers;
  // The window and the webview get different labels here, so that a mix-up of the two would show
  // in the checks below.
  bench.dispatcher.message(
      message("plugin:app|identifier", "{\"x\":1}"),
      [] { return std::optional<Sender>(Sender{"main", "panel", "https://ws.example.com/"}); },
      [&](const std::string& text) { answers.push_back(text); });
  ASSERT_EQ(bench.app.seen.size(), 1u);
  const Invocation& call = bench.app.seen[0];
  EXPECT_EQ(call.command, "plugin:app|identifier");
  EXPECT_EQ(call.operation, "identifier");
  EXPECT_EQ(call.args, nlohmann::json({{"x", 1}}));
  EXPECT_EQ(call.window_label, "main");
  EXPECT_EQ(call.webview_label, "panel");
  EXPECT_EQ(call.origin.kind, permissions::ExecutionContext::Remote);
  // The call carries the permission entries that admitted it; for this command that is one.
  EXPECT_EQ(call.entries.size(), 1u);
  EXPECT_TRUE(answers.empty());
  bench.app.later(nlohmann::json("com.tarrowbyworks.velorancalendar"));
  // The reply can still be invoked after it was used, but the second answer is dropped, so the
  // list below holds just the first.
  bench.app.later(nlohmann::json("again"));
  EXPECT_EQ(answers, std::vector<std::string>{value("com.tarrowbyworks.velorancalendar")});
}

// This way in takes a sender and a ready call, with no key and no JSON to parse. The permission
// check still applies, so the foreign origin gets the same refusal as it would through a message.
TEST(Dispatcher, CallsOnAPagesBehalfTakeTheSameChecks) {
  Bench bench;
  std::vector<std::string> answers;
  const auto record = [&](const std::string& text) { answers.push_back(text); };
  bench.dispatcher.call({"main", "main", "https://ws.example.com/"}, {"plugin:app|name", {}},
                        record);
  bench.dispatcher.call({"main", "main", "https://other.example/"}, {"plugin:app|name", {}},
                        record);
  EXPECT_EQ(answers,
            (std::vector<std::string>{value("Veloran Calendar"),
                                      error("Command plugin:app|name not allowed by ACL")}));
}

// A service that fails with an exception ends the process as a fatal stop, never by an exception
// crossing the toolkit's C callbacks.
TEST(DispatcherDeathTest, AFailingServiceIsAFatalStop) {
  class Failing final : public Service {
   public:
    std::string_view name() const override { return "app"; }
    bool handle(const Invocation&, Reply) override {
      throw std::runtime_error("the system has no random source");
    }
  } failing;
  const permissions::Authority authority = shipped_authority();
  // Returns the failing service for whatever name is asked, so the admitted call is sure to reach
  // the throw.
  Dispatcher dispatcher(
      authority, kKey, kLocal, [&](std::string_view) -> Service* { return &failing; }, false);
  // The statement runs in a child process, which must exit with code 101 and print the message on
  // its error output. The expected message is a regular expression, hence the escaped bar in the
  // command name.
  EXPECT_EXIT(dispatcher.call({"main", "main", "https://ws.example.com/"}, {"plugin:app|name", {}},
                              [](const std::string&) {}),
              testing::ExitedWithCode(101),
              "the app service failed on plugin:app\\|name: the system has no random source");
}

}  // namespace
}  // namespace veloran::shell
