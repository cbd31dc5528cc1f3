// The link opener's calls: arguments, the order of its checks, what reaches the desktop and the
// texts the page gets back.
#include "shell/services/opener.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/service_calls.hpp"

namespace veloran {
namespace {

using nlohmann::json;

// Records what it is asked and answers when the test says so.
struct FakeLauncher final : shell::Launcher {
  struct Asked {
    std::string what;  // "open" or "reveal"
    std::string target;
    Done done;
  };
  std::vector<Asked>* asked;

  explicit FakeLauncher(std::vector<Asked>* a) : asked(a) {}
  void open(std::string address, Done done) override {
    asked->push_back({"open", std::move(address), std::move(done)});
  }
  void reveal(std::string path, Done done) override {
    asked->push_back({"reveal", std::move(path), std::move(done)});
  }
};

constexpr std::uint64_t kCommandScope = 7;

permissions::PermissionList opener_list() {
  permissions::PermissionList list;
  list.service_scopes["opener"] = {{{"mailto:*"}, {"tel:*"}, {"http://*"}, {"https://*"}},
                                   {{"*%20*"}}};
  list.command_scopes[kCommandScope] = {{{"webcal:*"}}, {{"https://blocked.test/*"}}};
  return list;
}

struct Opener {
  permissions::Authority authority{opener_list()};
  std::vector<FakeLauncher::Asked> asked;
  shell::OpenerService service{
      true, shell::OpenerService::Parts{&authority, std::make_unique<FakeLauncher>(&asked)}};

  // Calls `operation` with `args`, from an entry with the command scope when `scoped`; the answer
  // if there was one at once.
  std::optional<shell::Answer> call(const char* operation, json args, bool scoped = false) {
    auto invocation = shell::calls::call_from("main", operation, std::move(args));
    if (scoped) {
      permissions::Entry entry;
      entry.scope = kCommandScope;
      invocation.entries.push_back(entry);
    }
    std::optional<shell::Answer> answer;
    EXPECT_TRUE(service.handle(invocation, [&](shell::Answer a) { answer = std::move(a); }));
    return answer;
  }
};

// Each refusal comes before anything reaches the desktop, in this order: the arguments, the list
// (for the address as sent), a named program, the address's parsed form, the list again for it.
TEST(Opener, ChecksInOrderAndHandsOnlyAdmittedParsedAddresses) {
  const struct {
    json args;
    bool scoped;
    const char* opened;  // what the desktop is given; nullptr when refused
    std::string error;   // the refusal, or its beginning for a parse failure
  } cases[] = {
      {{{"url", "https://example.test/a?b#c"}}, false, "https://example.test/a?b#c", ""},
      {{{"url", "HTTPS://Example.TEST:443/x"}},
       false,
       nullptr,
       "Not allowed to open url HTTPS://Example.TEST:443/x"},
      {{{"url", "https://example.test/a\tb"}}, false, "https://example.test/ab", ""},
      {{{"url", "mailto:a@b.test"}, {"with", nullptr}}, false, "mailto:a@b.test", ""},
      {{{"url", "webcal:feed"}}, true, "webcal:feed", ""},
      {{{"url", "webcal:feed"}}, false, nullptr, "Not allowed to open url webcal:feed"},
      {{{"url", "https://blocked.test/x"}},
       true,
       nullptr,
       "Not allowed to open url https://blocked.test/x"},
      {json::object(), false, nullptr, "missing argument `url`"},
      {{{"url", 5}}, false, nullptr, "argument `url` must be text"},
      {{{"url", "https://example.test/"}, {"with", 3}},
       false,
       nullptr,
       "argument `with` must be text"},
      {{{"url", "ftp://example.test/"}, {"with", 3}},
       false,
       nullptr,
       "argument `with` must be text"},
      {{{"url", "https://example.test/"}, {"with", "firefox"}},
       false,
       nullptr,
       "Not allowed to open url https://example.test/ with firefox"},
      {{{"url", "file:///etc/passwd"}},
       false,
       nullptr,
       "Not allowed to open url file:///etc/passwd"},
      // Admitted as sent, but not once parsed: the second check names the parsed form.
      {{{"url", "https://example.test/a b"}},
       false,
       nullptr,
       "Not allowed to open url https://example.test/a%20b"},
      {{{"url", "https://exa mple.test/"}},
       false,
       nullptr,
       "cannot open the address: it is not a valid URL"},
  };
  for (const auto& c : cases) {
    Opener o;
    const auto answer = o.call("open_url", c.args, c.scoped);
    if (c.opened != nullptr) {
      EXPECT_FALSE(answer) << c.args << ": answered before the desktop was done";
      ASSERT_EQ(o.asked.size(), 1u) << c.args;
      EXPECT_EQ(o.asked[0].what, "open");
      EXPECT_EQ(o.asked[0].target, c.opened);
    } else {
      EXPECT_TRUE(o.asked.empty()) << c.args << " reached the desktop";
      ASSERT_TRUE(answer) << c.args;
      ASSERT_FALSE(*answer) << c.args;
      EXPECT_EQ(answer->error().rfind(c.error, 0), 0u) << c.args << ": " << answer->error();
    }
  }
}

TEST(Opener, RevealsOnlyExistingAbsolutePaths) {
  const struct {
    json args;
    std::string error;  // "" when the desktop is asked
  } cases[] = {
      {{{"path", VELORAN_SOURCE_DIR}}, ""},
      {{{"path", "CMakeLists.txt"}}, "`CMakeLists.txt` is not an absolute path"},
      {{{"path", ""}}, "`` is not an absolute path"},
      {{{"path", "/no/such/file"}}, "`/no/such/file` does not exist"},
      {json::object(), "missing argument `path`"},
      {{{"path", true}}, "argument `path` must be text"},
  };
  for (const auto& c : cases) {
    Opener o;
    const auto answer = o.call("reveal_item_in_dir", c.args);
    if (c.error.empty()) {
      EXPECT_FALSE(answer);
      ASSERT_EQ(o.asked.size(), 1u);
      EXPECT_EQ(o.asked[0].what, "reveal");
      EXPECT_EQ(o.asked[0].target, VELORAN_SOURCE_DIR);
    } else {
      EXPECT_TRUE(o.asked.empty()) << c.args;
      ASSERT_TRUE(answer && !*answer) << c.args;
      EXPECT_EQ(answer->error(), c.error);
    }
  }
}

// The page's answer waits for the desktop, and carries its reason when it fails.
TEST(Opener, AnswersWithWhatTheDesktopSays) {
  const struct {
    const char* operation;
    json args;
    veloran::Result<void, std::string> done;
    const char* error;  // nullptr: answered with null
  } cases[] = {
      {"open_url", {{"url", "tel:+15550100"}}, {}, nullptr},
      {"open_url",
       {{"url", "tel:+15550100"}},
       unexpected(std::string("no handler")),
       "cannot open the address: no handler"},
      {"reveal_item_in_dir", {{"path", VELORAN_SOURCE_DIR}}, {}, nullptr},
      {"reveal_item_in_dir",
       {{"path", VELORAN_SOURCE_DIR}},
       unexpected(std::string("no session bus")),
       "no file manager could show the item: no session bus"},
  };
  for (const auto& c : cases) {
    Opener o;
    std::optional<shell::Answer> answer;
    ASSERT_TRUE(o.service.handle(shell::calls::call_from("main", c.operation, c.args),
                                 [&](shell::Answer a) { answer = std::move(a); }));
    ASSERT_EQ(o.asked.size(), 1u);
    EXPECT_FALSE(answer);
    o.asked[0].done(c.done);
    ASSERT_TRUE(answer);
    if (c.error == nullptr) {
      ASSERT_TRUE(*answer) << answer->error();
      EXPECT_EQ(**answer, json(nullptr));
    } else {
      ASSERT_FALSE(*answer) << c.operation;
      EXPECT_EQ(answer->error(), c.error);
    }
  }
}

TEST(Opener, KnowsItsOperationsAndBringsTheLinkRuleWhenAsked) {
  Opener o;
  EXPECT_FALSE(o.service.handle(shell::calls::call_from("main", "open", json::object()),
                                [](shell::Answer) { ADD_FAILURE() << "answered"; }));
  ASSERT_EQ(o.service.page_scripts().size(), 1u);
  EXPECT_EQ(o.service.page_scripts()[0].name, "link-rule.js");
  const shell::OpenerService quiet(false, shell::OpenerService::Parts{});
  EXPECT_TRUE(quiet.page_scripts().empty());
}

}  // namespace
}  // namespace veloran
