// The notification service as pages see it: its answers, what it hands the desktop and when, and
// what a click does.
#include "shell/services/notification.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/service_calls.hpp"

namespace veloran {
namespace {

using nlohmann::json;
using Way = shell::NotificationDesktop::Way;

// A desktop whose way out the test sets; it writes what happens into a shared log.
struct FakeDesktop final : shell::NotificationDesktop {
  Way* way_out;
  std::vector<std::string>* log;
  std::set<std::string, std::less<>> open_windows{"main"};

  FakeDesktop(Way* w, std::vector<std::string>* l) : way_out(w), log(l) {}
  Way way() override { return *way_out; }
  void show(const shell::NotificationRequest& request) override {
    log->push_back("show " + request.title.value_or("-") + "/" + request.body.value_or("-"));
  }
  bool present(std::string_view label) override {
    log->push_back("present " + std::string(label));
    return open_windows.count(label) != 0;
  }
};

struct Notifier {
  Way way = Way::now;
  std::vector<std::string> log;
  FakeDesktop* desktop = nullptr;
  shell::NotificationService service;

  explicit Notifier(bool trace = false)
      : service(
            [this](shell::NotificationEvents&) {
              auto made = std::make_unique<FakeDesktop>(&way, &log);
              desktop = made.get();
              return made;
            },
            trace) {}

  // Sends `args` as a notify call; the answer goes into the log as well.
  shell::Answer notify(json args) {
    std::optional<shell::Answer> answer;
    EXPECT_TRUE(service.handle(shell::calls::call_from("main", "notify", std::move(args)),
                               [&](shell::Answer a) {
                                 log.push_back(a ? "reply " + a->dump() : "refused " + a.error());
                                 answer = std::move(a);
                               }));
    EXPECT_TRUE(answer);
    return answer.value_or(shell::Answer(json()));
  }
  void notify_titled(const std::string& title) { notify({{"options", {{"title", title}}}}); }
};

TEST(Notification, AlwaysGrantsAndBringsItsScript) {
  Notifier n;
  const auto granted =
      shell::calls::run(n.service, shell::calls::call_from("main", "is_permission_granted", {}));
  EXPECT_EQ(*granted, json(true));
  const auto requested =
      shell::calls::run(n.service, shell::calls::call_from("main", "request_permission", {}));
  EXPECT_EQ(*requested, json("granted"));
  EXPECT_FALSE(n.service.handle(shell::calls::call_from("main", "close", json::object()),
                                [](shell::Answer) { ADD_FAILURE() << "answered"; }));
  ASSERT_EQ(n.service.page_scripts().size(), 1u);
  EXPECT_EQ(n.service.page_scripts()[0].name, "notification.js");
  EXPECT_TRUE(n.log.empty());
}

// The page has its answer before the desktop sees the notification; options that do not read
// are refused, and nothing goes out.
TEST(Notification, AnswersThePageFirst) {
  const struct {
    json args;
    std::vector<std::string> log;
  } cases[] = {
      {{{"options", {{"title", "T"}, {"body", "B"}}}}, {"reply null", "show T/B"}},
      {{{"options", json::object()}}, {"reply null", "show -/-"}},
      {json::object(), {"refused missing argument `options`"}},
      {{{"options", {{"title", 5}}}},
       {"refused invalid notification options: `title` must be text"}},
  };
  for (const auto& c : cases) {
    Notifier n;
    n.notify(c.args);
    EXPECT_EQ(n.log, c.log) << c.args;
  }
}

// While the desktop finds out its way, sends wait (up to a cap, the rest lost) and go out in
// order once it is ready; with no way at all, or nobody to show them, they are dropped. The page
// gets its answer each time.
TEST(Notification, WaitsForTheDesktopWithinACap) {
  Notifier n;
  n.way = Way::later;
  const std::size_t sent = shell::kMaxWaitingNotifications + 5;
  for (std::size_t i = 0; i < sent; ++i) n.notify_titled(std::to_string(i));
  EXPECT_EQ(std::count(n.log.begin(), n.log.end(), "reply null"), static_cast<long>(sent));
  n.log.clear();
  n.service.ready();  // still not known: nothing goes
  EXPECT_TRUE(n.log.empty());
  n.way = Way::now;
  n.service.ready();
  ASSERT_EQ(n.log.size(), shell::kMaxWaitingNotifications);
  for (std::size_t i = 0; i < n.log.size(); ++i) {
    EXPECT_EQ(n.log[i], "show " + std::to_string(i) + "/-");
  }
  n.log.clear();
  n.service.ready();  // nothing waits any more
  n.notify_titled("after");
  EXPECT_EQ(n.log, (std::vector<std::string>{"reply null", "show after/-"}));

  Notifier dropped;
  dropped.way = Way::later;
  dropped.notify_titled("given up");
  dropped.service.unavailable();
  dropped.way = Way::none;
  dropped.notify_titled("no bus");
  dropped.way = Way::now;
  dropped.service.ready();
  EXPECT_EQ(dropped.log, (std::vector<std::string>{"reply null", "reply null"}));
}

// A click presents the main window, and says so in a traced build; with the window gone it does
// nothing more.
TEST(Notification, AClickPresentsTheMainWindow) {
  const struct {
    bool trace, window_open;
    std::string trace_text;
  } cases[] = {
      {true, true, "notification: activated, presenting the window main\n"},
      {true, false, ""},
      {false, true, ""},
  };
  for (const auto& c : cases) {
    Notifier n(c.trace);
    if (!c.window_open) n.desktop->open_windows.clear();
    testing::internal::CaptureStderr();
    n.service.clicked();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.trace_text);
    EXPECT_EQ(n.log, std::vector<std::string>{"present main"});
  }
}

}  // namespace
}  // namespace veloran
