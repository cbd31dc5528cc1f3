// The runtime on a platform of the test's own, without a display: what it builds and starts in
// which order, the scripts each window gets, a page's call through the permission list to a
// service and back, events reaching the one document that listens, and what each window's offline
// page and crash recovery answer its back end.
#include "shell/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/backoff.hpp"
#include "core/permissions/source.hpp"
#include "veloran/build_config.hpp"
#include "veloran/shell_injected.hpp"

namespace veloran::shell {

// For the failures of the find tables.
void PrintTo(const FindUpdate& u, std::ostream* out) {
  *out << "{bar " << static_cast<int>(u.bar) << ", taken " << u.taken << ", step "
       << static_cast<int>(u.step) << " \"" << u.text << "\", marks " << u.marks << ", label \""
       << u.label << "\", no results " << u.no_results << ", can step " << u.can_step << "}";
}

namespace {

// Every page address these tests treat as the application's own lies under this origin, which is
// also the one the permission list is built for. kPage therefore passes the origin part of the
// check, and a refusal of a call from it must come from the command.
constexpr std::string_view kWorkspace = "https://ws.example.com";
constexpr std::string_view kPage = "https://ws.example.com/calendar/";

struct NoMenus final : builtin::MenuDesktop {
  veloran::Result<void, std::string> popup(const std::string&, const builtin::MenuView&,
                                           std::optional<Point>) override {
    return {};
  }
  void close_popup() override {}
  void set_app_menu(const builtin::MenuView*) override {}
  veloran::Result<void, std::string> set_window_menu(const std::string&,
                                                     const builtin::MenuView*) override {
    return {};
  }
  veloran::Result<void, std::string> set_submenu_role(const builtin::MenuView*,
                                                      builtin::SubmenuRole) override {
    return {};
  }
};

struct NoTrays final : builtin::TrayDesktop {
  void add(const builtin::TrayView&, Done done) override { done({}); }
  void update(const builtin::TrayView&) override {}
  void remove(builtin::Rid) override {}
  veloran::Result<void, std::string> set_icon_template(builtin::Rid, bool) override { return {}; }
};

// Settings kept in memory: the text a run starts with, and each write.
struct KeptInMemory {
  StoredSettings stored;
  int reads = 0;
  std::vector<std::string> writes;
};

class MemoryStore final : public SettingsStore {
 public:
  explicit MemoryStore(KeptInMemory& kept) : kept_(kept) {}
  StoredSettings read(std::size_t) override {
    ++kept_.reads;
    return kept_.stored;
  }
  std::optional<std::string> write(const std::string& text) override {
    kept_.writes.push_back(text);
    return std::nullopt;
  }
  std::string where() const override { return "memory"; }

 private:
  KeptInMemory& kept_;
};

// Records what the runtime asks of it, in order, into `log`.
class FakePlatform final : public Platform {
 public:
  // The log is held by reference and shared with the Probe services, which puts the platform's
  // steps and theirs into one sequence. It has to outlive the platform.
  explicit FakePlatform(std::vector<std::string>& log) : log_(log) {}

  Result<void> start(const Description&, PlatformEvents& events) override {
    log_.push_back("start");
    events_ = &events;
    if (fail_start) return unexpected(Error::platform("cannot open display"));
    return {};
  }
  std::string application_name() const override { return "Veloran Calendar"; }
  DesktopMenuTraits menu_traits() const override { return {}; }
  void install_menu(const std::vector<Submenu>& menu) override {
    log_.push_back("menu: " + std::to_string(menu.size()) + " submenus");
  }
  std::string_view local_prefix() const override { return "veloran://localhost"; }
  Result<void> open_window(const WindowRequest& request) override {
    log_.push_back("open " + request.label + " at " + request.address);
    windows.push_back(request);
    return {};
  }
  void present(std::string_view label) override { log_.push_back("present " + std::string(label)); }
  void send_event(const builtin::EventService::Delivery& event) override {
    events.push_back(event);
  }
  builtin::Folders folders() const override { return {}; }
  builtin::Decode image_decoder() const override {
    return [](std::span<const std::uint8_t>, builtin::ImageFormat) {
      return veloran::Result<builtin::Decoded, std::string>(unexpected(std::string("no decoder")));
    };
  }
  std::unique_ptr<builtin::MenuDesktop> menu_desktop(std::function<void(builtin::Rid)>) override {
    log_.push_back("menu desktop");
    return std::make_unique<NoMenus>();
  }
  std::unique_ptr<builtin::TrayDesktop> tray_desktop(builtin::TrayEvents) override {
    log_.push_back("tray desktop");
    return std::make_unique<NoTrays>();
  }
  std::unique_ptr<builtin::WindowDesktop> window_desktop() override {
    log_.push_back("window desktop");
    return nullptr;  // no window query is made here
  }
  std::unique_ptr<Launcher> launcher() override { return nullptr; }
  std::unique_ptr<NotificationDesktop> notification_desktop(NotificationEvents&) override {
    return nullptr;
  }
  std::unique_ptr<SettingsStore> settings_store() override {
    return std::make_unique<MemoryStore>(settings);
  }
  void write_settings_after(std::chrono::milliseconds after) override {
    settings_timers.push_back(after);
  }
  void warn(const std::string& line) override { warnings.push_back(line); }
  int run() override { return 0; }
  void close_windows() override { log_.push_back("close windows"); }

  bool fail_start = false;
  PlatformEvents* events_ = nullptr;
  std::vector<WindowRequest> windows;
  std::vector<builtin::EventService::Delivery> events;
  KeptInMemory settings;
  std::vector<std::chrono::milliseconds> settings_timers;  // each write_settings_after
  std::vector<std::string> warnings;

 private:
  std::vector<std::string>& log_;
};

// A service of the application's: says when it is initialised and what it then finds, brings
// a page script, and answers every call with its arguments.
class Probe final : public Service {
 public:
  Probe(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  std::string_view name() const override { return name_; }
  std::vector<PageScriptSource> page_scripts() const override {
    return {{script_name_, script_source_}};
  }
  Result<void> initialize(App& app) override {
    log_.push_back("initialize " + name_ +
                   (app.runtime().find_service("event") != nullptr ? " (built-in services there)"
                                                                   : " (no built-in services)"));
    return {};
  }
  bool handle(const Invocation& call, Reply reply) override {
    seen.push_back(call);
    reply(call.args);
    return true;
  }
  std::vector<Invocation> seen;

 private:
  std::string name_;
  // Page scripts are views of text that outlives them (the executable's data in the product).
  std::string script_name_ = name_ + ".js";
  std::string script_source_ = "/* " + name_ + " */";
  std::vector<std::string>& log_;
};

// Joins one line for the test's own service with the permission file the page really uses, and
// builds the list for kWorkspace from both. Commands of the built-in services are thus admitted by
// that file, and alpha's echo by the added line. No line is added for beta, which gives the tests
// a command to be refused.
Description test_description() {
  std::ifstream in(std::string(VELORAN_SOURCE_DIR) + "/page/permissions.txt", std::ios::binary);
  std::ostringstream text;
  text << "plugin:alpha|echo\n" << in.rdbuf();
  auto source = permissions::parse_permission_source(text.str());
  EXPECT_TRUE(source) << source.error();
  auto list = permissions::build_permission_list(kWorkspace, *source);
  EXPECT_TRUE(list) << list.error();
  Description d;
  d.identifier = "com.veloran.calendar";
  d.package.name = "veloran-calendar";
  d.permissions = std::move(*list);
  return d;
}

struct Fixture {
  std::vector<std::string> log;
  Probe* alpha = nullptr;
  Probe* opener = nullptr;
  FakePlatform* platform = nullptr;
  std::unique_ptr<Runtime> runtime;

  // The default hook succeeds without opening a window, so a test that needs one calls open_window
  // itself.
  explicit Fixture(SetupHook setup = [](App&) { return Result<void>{}; }) {
    Runtime::Options options;
    auto a = std::make_unique<Probe>("alpha", log);
    // The pointer is taken before ownership moves into the options; afterwards `a` is empty. The
    // same goes for the opener and the platform below.
    alpha = a.get();
    options.services.push_back(std::move(a));
    // The place in this list decides the order of initialisation and of the page scripts: alpha,
    // beta, opener.
    options.services.push_back(std::make_unique<Probe>("beta", log));
    auto o = std::make_unique<Probe>("opener", log);
    opener = o.get();
    options.services.push_back(std::move(o));
    options.setup = std::move(setup);
    auto p = std::make_unique<FakePlatform>(log);
    platform = p.get();
    runtime = std::make_unique<Runtime>(test_description(), std::move(options), std::move(p));
  }

  // The call key the runtime gave the window's bridge core (its second script, after the
  // channel).
  std::string key() const {
    const std::string& core = platform->windows.at(0).scripts.at(1).source;
    const std::string before = "var key = \"";
    const auto at = core.find(before);
    return at == std::string::npos ? std::string() : core.substr(at + before.size(), 64);
  }

  // The answers to one message from the document `token` at `document` in window `label`.
  std::vector<nlohmann::json> send(const std::string& command, const nlohmann::json& args,
                                   const std::string& token = "doc-1",
                                   std::string document = std::string(kPage),
                                   const std::string& label = "main") {
    // The three fields of a page's message, with the right key filled in, so that no call sent
    // this way is turned down for its key.
    const std::string text =
        nlohmann::json{{"key", key()}, {"command", command}, {"args", args}}.dump();
    // Stays empty when the runtime gives no answer, which the closed-window test checks for.
    // Answers are collected only until message returns, so this suits services that reply at once.
    std::vector<nlohmann::json> answers;
    runtime->message(
        label, PageMessage{token, std::move(document), text},
        [&](const std::string& answer) { answers.push_back(nlohmann::json::parse(answer)); });
    return answers;
  }
};

// Uses a remote address, so the window is opened at kPage exactly and the platform's local prefix
// plays no part.
WebviewWindowBuilder::Spec main_window(std::vector<std::string> scripts = {}) {
  WebviewWindowBuilder::Spec spec;
  spec.label = "main";
  spec.url = WebviewUrl::remote(std::string(kPage));
  spec.scripts = std::move(scripts);
  return spec;
}

// Starts the runtime of `f` with two windows of the same page, "main" and "second".
bool start_with_two_windows(Fixture& f) {
  WebviewWindowBuilder::Spec second = main_window();
  second.label = "second";
  return f.runtime->start() && f.runtime->open_window(main_window()) &&
         f.runtime->open_window(second);
}

TEST(Runtime, StartsThePlatformThenTheMenuThenTheServicesInOrder) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  // Compared whole, so a step added to or moved within the start has to be entered here. No "open"
  // line appears: windows wait for the first activation. The window desktop is asked for twice,
  // both times before any service is initialised.
  const std::vector<std::string> expected = {
      "start",
      "menu: 6 submenus",
      "menu desktop",
      "tray desktop",
      "window desktop",
      "window desktop",
      "initialize alpha (built-in services there)",
      "initialize beta (built-in services there)",
      "initialize opener (built-in services there)",
  };
  EXPECT_EQ(f.log, expected);

  // The start-up hook runs at the first activation only; later ones present the window.
  int hooked = 0;
  // Opens the window named "main" through the public builder, so the second activation has a
  // window to present.
  Fixture g([&](App& app) {
    ++hooked;
    return WebviewWindowBuilder(app, "main", WebviewUrl::remote(std::string(kPage))).build()
               ? Result<void>{}
               : unexpected(Error::platform("no window"));
  });
  ASSERT_TRUE(g.runtime->start());
  g.runtime->activated();
  g.runtime->activated();
  EXPECT_EQ(hooked, 1);
  // Only the last entry is looked at, since the lines before it hold the whole start and the
  // opening of the window.
  EXPECT_EQ(g.log.back(), "present main");
}

TEST(Runtime, AFailingPlatformStopsTheStartBeforeAnyService) {
  Fixture f;
  f.platform->fail_start = true;
  const auto started = f.runtime->start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "cannot open display");
  // The exact list shows that neither the menu nor a desktop nor a service was reached after the
  // failure.
  EXPECT_EQ(f.log, std::vector<std::string>{"start"});
}

TEST(Runtime, AWindowGetsTheChannelTheBridgeCoreTheServicesScriptsAndItsOwnInOrder) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window({"/* own */"})));
  ASSERT_EQ(f.platform->windows.size(), 1u);
  const WindowRequest& w = f.platform->windows[0];
  EXPECT_EQ(w.address, kPage);
  std::vector<std::string> names;
  for (const PageScript& s : w.scripts) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"channel", "core", "alpha.js", "beta.js", "opener.js",
                                             "window"}));
  EXPECT_EQ(w.scripts[0].source, injected::kChannel);
  EXPECT_EQ(w.scripts.back().source, "/* own */");
  // The core carries this run's key and the label as a string literal's body.
  EXPECT_EQ(f.key().size(), 64u);
  EXPECT_NE(w.scripts[1].source.find("\"main\""), std::string::npos);

  // A label is one window's, and goes into the core as a string literal's body.
  const auto again = f.runtime->open_window(main_window());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "a window with label `main` already exists");
  WebviewWindowBuilder::Spec quoted = main_window();
  quoted.label = "offline \"copy\"";
  ASSERT_TRUE(f.runtime->open_window(quoted));
  EXPECT_EQ(f.platform->windows[1].address, kPage);
  EXPECT_NE(f.platform->windows[1].scripts[1].source.find("offline \\\"copy\\\""),
            std::string::npos);
  EXPECT_EQ(f.platform->windows.size(), 2u);
}

TEST(Runtime, APagesCallGoesThroughTheListToItsServiceAndBack) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));

  const auto answers = f.send("plugin:alpha|echo", {{"text", "hello"}});
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0], (nlohmann::json{{"ok", true}, {"value", {{"text", "hello"}}}}));
  ASSERT_EQ(f.alpha->seen.size(), 1u);
  const Invocation& call = f.alpha->seen[0];
  EXPECT_EQ(call.window_label, "main");
  EXPECT_EQ(call.webview_label, "main");
  EXPECT_EQ(call.document_token, "doc-1");

  // Built-in services answer under their own names.
  const auto identifier = f.send("plugin:app|identifier", nlohmann::json::object());
  ASSERT_EQ(identifier.size(), 1u);
  EXPECT_EQ(identifier[0]["value"], "com.veloran.calendar");
}

TEST(Runtime, CallsTheListRefusesOrFromNoWindowGetTheirAnswers) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));

  // beta|echo is on no list; a page of another origin may not call alpha either.
  for (const auto& [command, document] : std::vector<std::pair<std::string, std::string>>{
           {"plugin:beta|echo", std::string(kPage)},
           {"plugin:alpha|echo", "https://elsewhere.example.org/"}}) {
    // Each pair breaks one condition only: the first has the right page and an unlisted command,
    // the second a listed command and a foreign origin. Either alone must be enough for a refusal.
    const auto answers = f.send(command, nlohmann::json::object(), "doc-1", document);
    ASSERT_EQ(answers.size(), 1u) << command;
    EXPECT_FALSE(answers[0]["ok"]) << command;
    EXPECT_NE(answers[0]["error"].get<std::string>().find("not allowed"), std::string::npos)
        << answers[0];
  }
  EXPECT_TRUE(f.alpha->seen.empty());

  // A view that is no window's (closed, or never opened) gets no answer at all.
  f.runtime->window_closed("main");
  // The key is still the right one, read from the request the platform kept, so the silence comes
  // from the missing window and not from a bad key.
  EXPECT_TRUE(f.send("plugin:alpha|echo", nlohmann::json::object()).empty());
  EXPECT_TRUE(f.alpha->seen.empty());
}

TEST(Runtime, AnEventReachesTheListeningDocumentAndNoneThatReplacedIt) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));

  ASSERT_EQ(f.send("plugin:event|listen", {{"event", "ping"}, {"handler", 7}}, "doc-1")[0]["ok"],
            true);
  f.send("plugin:event|emit", {{"event", "ping"}, {"payload", {{"__proto__", 1}}}}, "doc-1");
  ASSERT_EQ(f.platform->events.size(), 1u);
  const auto& event = f.platform->events[0];
  EXPECT_EQ(event.webview_label, "main");
  EXPECT_EQ(event.document_token, "doc-1");
  EXPECT_EQ(event.handler, 7);
  EXPECT_EQ(nlohmann::json::parse(event.message)["payload"], (nlohmann::json{{"__proto__", 1}}));

  // The next document of the view hears nothing its predecessor listened for, and what it
  // registered is gone with it: a page that listens on every load makes no table grow.
  const auto app_listener =
      f.send("plugin:app|register_listener", {{"event", "back-button"}}, "doc-1")[0]["value"];
  f.runtime->document_replaced("main");
  f.send("plugin:event|emit", {{"event", "ping"}}, "doc-2");
  EXPECT_EQ(f.platform->events.size(), 1u);
  const auto removed = f.send("plugin:app|remove_listener", {{"id", app_listener}}, "doc-2");
  EXPECT_EQ(removed[0]["error"],
            "no listener with id " + std::to_string(app_listener.get<std::int64_t>()));
}

TEST(Runtime, AHandOffTakesOnePressOfTheTopLevelDocumentAndGoesAsItsCall) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  const std::string mail = "mailto:someone@example.com";
  const auto hand_off = [&](std::string_view label, std::string_view document) {
    EXPECT_EQ(f.runtime->navigation_requested(label, {mail, true, document}),
              NavigationVerdict::Refuse);
  };

  hand_off("main", kPage);  // no press
  f.runtime->pressed("main");
  f.runtime->document_replaced("main");  // the press was the old document's
  hand_off("main", kPage);
  EXPECT_TRUE(f.opener->seen.empty());

  f.runtime->pressed("main");
  hand_off("main", kPage);
  hand_off("main", kPage);  // one press, one hand-off
  hand_off("elsewhere", kPage);
  ASSERT_EQ(f.opener->seen.size(), 1u);
  const Invocation& call = f.opener->seen[0];
  EXPECT_EQ(call.operation, "open_url");
  EXPECT_EQ(call.args, (nlohmann::json{{"url", mail}}));
  EXPECT_EQ(call.window_label, "main");
  EXPECT_TRUE(call.document_token.empty());  // the shell's own call, made for the page

  // Judged as the committed page's call: a foreign document's standing admits nothing.
  f.runtime->pressed("main");
  hand_off("main", "https://elsewhere.example.org/");
  EXPECT_EQ(f.opener->seen.size(), 1u);
}

// What becomes of each top-level navigation, and which ones reach the link opener, with a fresh
// press of the top-level document before each.
TEST(Runtime, ANavigationLoadsOrStaysByItsAddressAndHandsOffOnlyOnTheUsersGesture) {
  struct Case {
    std::string_view address;
    bool gesture;
    NavigationVerdict verdict;
    bool opened;
  };
  const Case cases[] = {
      {"https://ws.example.com/calendar/week", true, NavigationVerdict::Load, false},
      {"https://elsewhere.example.org/", false, NavigationVerdict::Load, false},
      {"about:blank", false, NavigationVerdict::Load, false},
      {"veloran://localhost/offline.html", false, NavigationVerdict::Load, false},
      {"not an address", false, NavigationVerdict::Load, false},  // the engine's to refuse
      {"mailto:someone@example.com", true, NavigationVerdict::Refuse, true},
      {"tel:+15550100", true, NavigationVerdict::Refuse, true},
      {"mailto:someone@example.com", false, NavigationVerdict::Refuse, false},  // a script's
      {"webcal://ws.example.com/cal.ics", true, NavigationVerdict::Refuse, false},
      {"sms:+15550100", true, NavigationVerdict::Refuse, false},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_TRUE(f.runtime->start());
    ASSERT_TRUE(f.runtime->open_window(main_window()));
    f.runtime->pressed("main");
    EXPECT_EQ(f.runtime->navigation_requested("main", {c.address, c.gesture, kPage}), c.verdict)
        << c.address;
    EXPECT_EQ(f.opener->seen.size(), c.opened ? 1u : 0u) << c.address;
  }
  // An address the view shows loads in a view the runtime knows nothing of, too.
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  EXPECT_EQ(f.runtime->navigation_requested("", {kPage, true, ""}), NavigationVerdict::Load);
}

// The shell's choices made on a page's behalf (a context-menu entry, a download notice's button)
// go to the link opener as that document's call: the list and the opener's scope judge them.
TEST(Runtime, OpenForPageIsTheDocumentsOwnCallToTheOpener) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  f.runtime->open_for_page("main", kPage, "https://example.org/a b");
  ASSERT_EQ(f.opener->seen.size(), 1u);
  EXPECT_EQ(f.opener->seen[0].operation, "open_url");
  EXPECT_EQ(f.opener->seen[0].args, (nlohmann::json{{"url", "https://example.org/a b"}}));
  EXPECT_EQ(f.opener->seen[0].webview_label, "main");

  f.runtime->open_for_page("main", "https://elsewhere.example.org/", "https://example.org/");
  f.runtime->open_for_page("elsewhere", kPage, "https://example.org/");
  EXPECT_EQ(f.opener->seen.size(), 1u);
}

// Each window's media requests, as its back end reports them, and what the runtime tells it to
// carry out: the build's workspace gets its camera at once, another page is asked one question
// at a time in its own window, the answers hold for the run in every window, and what nobody
// answered is denied when its document goes.
TEST(Runtime, MediaRequestsAreSettledOrAskedPerWindowWithTheRunsAnswers) {
  Fixture f;
  ASSERT_TRUE(start_with_two_windows(f));

  const std::string workspace = std::string(build::kWorkspaceOrigin) + "/calendar/";
  const std::string other = "https://127.0.0.1:8443/call";
  const PermissionWants camera{.camera = true};
  const PermissionWants location{.location = true};
  const std::string asks_camera = "127.0.0.1:8443 wants to use your camera";
  const std::string asks_location = "127.0.0.1:8443 wants to know your location";
  const auto request = [&](std::string_view label, std::uint64_t id, const std::string& document,
                           const PermissionWants& wants) {
    return f.runtime->media_requested(label, {id, document, wants});
  };
  using U = PermissionUpdate;

  EXPECT_EQ(request("main", 1, workspace, camera), (U{{{1, true}}, 0, ""}));
  EXPECT_EQ(request("main", 2, other, camera), (U{{}, 2, asks_camera}));
  EXPECT_EQ(request("main", 3, other, location), (U{{}, 2, asks_camera}));  // waits behind
  EXPECT_EQ(request("second", 1, other, location), (U{{}, 1, asks_location}));
  // The local origin's pages are never asked.
  EXPECT_EQ(request("main", 4, "veloran://localhost/offline.html", camera),
            (U{{{4, false}}, 2, asks_camera}));

  EXPECT_EQ(f.runtime->media_answered("main", true), (U{{{2, true}}, 3, asks_location}));
  EXPECT_EQ(f.runtime->media_answered("second", false), (U{{{1, false}}, 0, ""}));
  // The other window's answer settles this one's question about the same origin and kind.
  EXPECT_EQ(request("main", 5, other, location), (U{{{5, false}}, 3, asks_location}));
  EXPECT_EQ(request("second", 2, other, camera), (U{{{2, true}}, 0, ""}));
  EXPECT_EQ(f.runtime->media_document_gone("main"), (U{{{3, false}}, 0, ""}));
  EXPECT_EQ(f.runtime->media_document_gone("main"), U{});
  EXPECT_EQ(f.runtime->media_answered("main", true), U{});  // nothing is asked

  // A window that is gone has nothing to ask.
  f.runtime->window_closed("second");
  EXPECT_EQ(request("second", 3, other, camera), (U{{{3, false}}, 0, ""}));
}

TEST(Runtime, APagesPrintTakesAPressOfItsWindowsTopLevelDocument) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  const PrintRequest page{PrintRequest::From::Page, true};

  EXPECT_FALSE(f.runtime->print_requested("main", page));  // no press
  f.runtime->pressed("main");
  f.runtime->document_replaced("main");  // the press was the old document's
  EXPECT_FALSE(f.runtime->print_requested("main", page));
  f.runtime->pressed("main");
  EXPECT_FALSE(f.runtime->print_requested("elsewhere", page));
  EXPECT_TRUE(f.runtime->print_requested("main", page));
  // Open until the back end says it is over, whoever asks.
  EXPECT_FALSE(f.runtime->print_requested("main", PrintRequest{PrintRequest::From::User}));
  f.runtime->print_finished("main");
  EXPECT_TRUE(f.runtime->print_requested("main", PrintRequest{PrintRequest::From::User}));
}

// Find in page, as each window's back end reports it: what the bar does, shows and asks.
FindUpdate find_shows(FindBarChange bar, FindStep step, std::string text, std::string label = "",
                      bool taken = false) {
  const bool no_results = label == "No results";
  const bool can_step = !text.empty();
  return {.bar = bar,
          .taken = taken,
          .step = step,
          .text = std::move(text),
          .marks = false,
          .label = std::move(label),
          .no_results = no_results,
          .can_step = can_step};
}

FindUpdate find_answer_shows(std::string text, std::string label, bool marks) {
  FindUpdate update =
      find_shows(FindBarChange::Stays, FindStep::None, std::move(text), std::move(label));
  update.marks = marks;
  return update;
}

// Two windows, each with its own bar: Ctrl+F, Ctrl+G, the entry's keys and the answers of one
// change nothing in the other, and the bar opens and closes once.
TEST(Runtime, EachWindowFindsInItsOwnPage) {
  Fixture f;
  ASSERT_TRUE(start_with_two_windows(f));
  Runtime& r = *f.runtime;
  using B = FindBarChange;
  using S = FindStep;
  const struct {
    const char* what;
    std::function<FindUpdate()> does;
    FindUpdate shows;
  } steps[] = {
      {"Ctrl+F in main", [&] { return r.find_opened("main", "alpha"); },
       find_shows(B::Opens, S::Search, "alpha")},
      {"Ctrl+F again: the open bar only takes the focus",
       [&] { return r.find_opened("main", "alpha"); }, find_shows(B::Stays, S::None, "alpha")},
      {"Ctrl+G in second, closed: opens on its own (empty) text",
       [&] { return r.find_key("second", FindKey::Again, false); },
       find_shows(B::Opens, S::Clear, "", "", true)},
      {"main's answer", [&] { return r.find_answered("main", {3, 1}); },
       find_answer_shows("alpha", "1 of 3", true)},
      {"an answer second did not ask for", [&] { return r.find_answered("second", {5, 2}); },
       find_answer_shows("", "", false)},
      {"typed in second", [&] { return r.find_typed("second", "beta"); },
       find_shows(B::Stays, S::Search, "beta")},
      {"Enter in main", [&] { return r.find_key("main", FindKey::Enter, false); },
       find_shows(B::Stays, S::Next, "alpha", "2 of 3", true)},
      {"second's answer", [&] { return r.find_answered("second", {0, 0}); },
       find_answer_shows("beta", "No results", true)},
      {"Ctrl+Shift+G in main, open: steps back",
       [&] { return r.find_key("main", FindKey::Again, true); },
       find_shows(B::Stays, S::Previous, "alpha", "1 of 3", true)},
      {"a key of the entry's own", [&] { return r.find_key("main", FindKey::Other, false); },
       find_shows(B::Stays, S::None, "alpha", "1 of 3")},
      {"the previous button in main", [&] { return r.find_stepped("main", false); },
       find_shows(B::Stays, S::Previous, "alpha", "3 of 3")},
      {"Escape in second", [&] { return r.find_key("second", FindKey::Escape, false); },
       find_shows(B::Closes, S::Clear, "beta", "", true)},
      {"the bar hidden reports its close again", [&] { return r.find_closed("second"); },
       find_shows(B::Stays, S::None, "beta")},
      {"typed into main, still open", [&] { return r.find_typed("main", "alp"); },
       find_shows(B::Stays, S::Refine, "alp")},
      {"Ctrl+G in second, closed: opens on its last search",
       [&] { return r.find_key("second", FindKey::Again, false); },
       find_shows(B::Opens, S::Search, "beta", "", true)},
      {"main's close button", [&] { return r.find_closed("main"); },
       find_shows(B::Closes, S::Clear, "alp")},
  };
  for (const auto& step : steps) EXPECT_EQ(step.does(), step.shows) << step.what;
}

// A window that is gone has no bar: what its back end still reports changes nothing, and a
// window opened again under its label starts with a bar of its own.
TEST(Runtime, AClosedWindowsFindBarIsForgotten) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  Runtime& r = *f.runtime;
  EXPECT_EQ(r.find_opened("main", "alpha").step, FindStep::Search);
  f.runtime->window_closed("main");
  EXPECT_EQ(r.find_answered("main", {3, 1}), FindUpdate{});
  EXPECT_EQ(r.find_key("main", FindKey::Enter, false), FindUpdate{});
  EXPECT_EQ(r.find_loaded("main"), FindUpdate{});
  EXPECT_FALSE(r.find_marks_sent("main"));

  ASSERT_TRUE(f.runtime->open_window(main_window()));
  EXPECT_EQ(r.find_key("main", FindKey::Again, false),
            find_shows(FindBarChange::Opens, FindStep::Clear, "", "", true));
}

// A new document: the answers asked of the old one no longer count, and once it has loaded an
// open bar searches it again (a closed one does not); its marks follow once it has answered.
TEST(Runtime, ANewDocumentIsSearchedAgainAndTheOldOnesAnswersAreVoid) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  Runtime& r = *f.runtime;
  r.find_opened("main", "alpha");
  r.find_answered("main", {3, 2});
  EXPECT_TRUE(r.find_marks_sent("main"));
  EXPECT_EQ(r.find_stepped("main", true).step, FindStep::Next);
  EXPECT_FALSE(r.find_marks_sent("main")) << "an answer is on its way";

  r.find_document_gone("main");
  EXPECT_EQ(r.find_answered("main", {3, 3}), find_answer_shows("alpha", "3 of 3", false))
      << "the old document's answer";
  EXPECT_EQ(r.find_loaded("main"), find_shows(FindBarChange::Stays, FindStep::Refine, "alpha"));
  EXPECT_FALSE(r.find_marks_sent("main"));
  EXPECT_EQ(r.find_answered("main", {1, 1}), find_answer_shows("alpha", "1 of 1", true));
  EXPECT_TRUE(r.find_marks_sent("main"));

  r.find_closed("main");
  EXPECT_EQ(r.find_loaded("main").step, FindStep::None);
  EXPECT_FALSE(r.find_marks_sent("main"));
}

// The zoom keys step the application's one level; the write waits for the changes to pause (the
// platform's timer), so that a burst is one write, and what waits is written at the stop.
TEST(Runtime, ZoomKeysStepTheLevelAndABurstIsWrittenOnce) {
  using std::chrono::milliseconds;
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  EXPECT_EQ(f.platform->windows[0].zoom, 1.0);

  struct Step {
    ViewCommand command;
    std::optional<double> shown;
    bool timer;  // the level changed: the write is due a pause later
  };
  const Step steps[] = {
      {ViewCommand::ZoomIn, 1.1, true},           {ViewCommand::ZoomIn, 1.25, true},
      {ViewCommand::ZoomOut, 1.1, true},          {ViewCommand::ZoomReset, 1.0, true},
      {ViewCommand::ZoomReset, 1.0, false},  // said again, as browsers do; nothing to write
      {ViewCommand::ZoomOut, 0.9, true},          {ViewCommand::Find, std::nullopt, false},
      {ViewCommand::Reload, std::nullopt, false},
  };
  std::size_t timers = 0;
  for (const Step& step : steps) {
    const std::string what(view_command_name(step.command));
    EXPECT_EQ(f.runtime->zoom_command("main", step.command), step.shown) << what;
    if (step.timer) ++timers;
    ASSERT_EQ(f.platform->settings_timers.size(), timers) << what;
    if (step.timer) {
      EXPECT_EQ(f.platform->settings_timers.back(), milliseconds(400)) << what;
    }
  }
  EXPECT_EQ(f.runtime->zoom_command("elsewhere", ViewCommand::ZoomIn), std::nullopt);
  EXPECT_TRUE(f.platform->settings.writes.empty());

  f.runtime->settings_due();
  f.runtime->settings_due();
  EXPECT_EQ(f.platform->settings.writes, std::vector<std::string>{"{\"zoom\":0.9}\n"});

  // At the largest step the level stays, and is said; the stop writes what waits.
  for (int i = 0; i < 20; ++i) f.runtime->zoom_command("main", ViewCommand::ZoomIn);
  const std::size_t before = f.platform->settings_timers.size();
  EXPECT_EQ(f.runtime->zoom_command("main", ViewCommand::ZoomIn), 5.0);
  EXPECT_EQ(f.platform->settings_timers.size(), before);
  f.runtime->stop();
  EXPECT_EQ(f.platform->settings.writes.back(), "{\"zoom\":5.0}\n");
  EXPECT_EQ(f.platform->settings.writes.size(), 2u);
  EXPECT_TRUE(f.platform->warnings.empty());
}

// Ctrl+wheel, page-first: each window's turns count until its page answers them (or the engine
// hands one back unused); only turns it left alone zoom, by whole steps.
TEST(Runtime, CtrlWheelTurnsZoomWhenThePageLeavesThemOrNoDocumentAnswers) {
  enum class Kind { Turn, PlainTurn, PixelTurn, Ended, LeftAlone, Cancelled, Unused };
  struct Event {
    Kind kind;
    double delta = 0;
    std::string_view label = "main";
  };
  struct Case {
    std::string_view what;
    std::vector<Event> events;
    std::optional<double> shown;  // the last event's answer
    double level;                 // a window opened afterwards starts at
  };
  const Case cases[] = {
      {"a notch up left alone", {{Kind::Turn, -1}, {Kind::LeftAlone}}, 1.1, 1.1},
      {"a notch up cancelled", {{Kind::Turn, -1}, {Kind::Cancelled}}, std::nullopt, 1.0},
      {"a notch down unused", {{Kind::Turn, 1}, {Kind::Unused}}, 0.9, 0.9},
      {"two notches, one answer",
       {{Kind::Turn, -1}, {Kind::Turn, -1}, {Kind::LeftAlone}},
       1.25,
       1.25},
      {"the answer is for the turns so far",
       {{Kind::Turn, -1}, {Kind::LeftAlone}, {Kind::LeftAlone}},
       std::nullopt,
       1.1},
      {"smooth deltas add up to a notch",
       {{Kind::PixelTurn, -25}, {Kind::PixelTurn, -25}, {Kind::LeftAlone}},
       1.1,
       1.1},
      {"the end of a gesture drops what is left",
       {{Kind::PixelTurn, -25}, {Kind::Ended}, {Kind::PixelTurn, -25}, {Kind::LeftAlone}},
       std::nullopt,
       1.0},
      {"a turn without Ctrl zooms nothing",
       {{Kind::PlainTurn, -1}, {Kind::LeftAlone}},
       std::nullopt,
       1.0},
      {"another window's turns",
       {{Kind::Turn, -1}, {Kind::LeftAlone, 0, "second"}},
       std::nullopt,
       1.0},
      {"a window that is gone",
       {{Kind::Turn, -1, "gone"}, {Kind::Unused, 0, "gone"}},
       std::nullopt,
       1.0},
  };
  for (const Case& c : cases) {
    Fixture f;
    ASSERT_TRUE(start_with_two_windows(f));
    std::optional<double> shown;
    for (const Event& e : c.events) {
      shown = std::nullopt;
      switch (e.kind) {
        case Kind::Turn:
        case Kind::PlainTurn:
          f.runtime->wheel_turned(e.label, e.kind == Kind::Turn, e.delta, ScrollUnit::Notches);
          break;
        case Kind::PixelTurn:
          f.runtime->wheel_turned(e.label, true, e.delta, ScrollUnit::Pixels);
          break;
        case Kind::Ended:
          f.runtime->wheel_ended(e.label);
          break;
        case Kind::LeftAlone:
        case Kind::Cancelled:
          shown = f.runtime->wheel_answered(e.label, e.kind == Kind::LeftAlone);
          break;
        case Kind::Unused:
          shown = f.runtime->wheel_unused(e.label);
          break;
      }
    }
    EXPECT_EQ(shown, c.shown) << c.what;
    WebviewWindowBuilder::Spec third = main_window();
    third.label = "third";
    ASSERT_TRUE(f.runtime->open_window(third));
    EXPECT_EQ(f.platform->windows.back().zoom, c.level) << c.what;
  }
}

// The settings are read once, when the first window opens, and start every window at their
// level; a store whose text cannot be used gives the defaults and one warning.
TEST(Runtime, TheSettingsAreReadAtTheFirstWindowAndABadOneGivesTheDefaultsAndOneWarning) {
  struct Case {
    StoredSettings stored;
    double level;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {{std::nullopt, ""}, 1.0, ""},
      {{"{\"zoom\":1.25}", ""}, 1.25, ""},
      {{"{\"zoom\":1.2,\"later\":[1]}", ""}, 1.2, ""},
      {{"garbage\n", ""},
       1.0,
       "settings file memory: not valid JSON (at byte 1); the defaults apply"},
      {{"{\"zoom\":40}", ""},
       1.0,
       "settings file memory: \"zoom\" 40 is outside 0.25 to 5; the defaults apply"},
      {{std::nullopt, "not a regular file"},
       1.0,
       "settings file memory: not a regular file; the defaults apply"},
  };
  for (const Case& c : cases) {
    const std::string what = c.stored.text.value_or(c.stored.problem);
    Fixture f;
    f.platform->settings.stored = c.stored;
    ASSERT_TRUE(f.runtime->start());
    EXPECT_EQ(f.platform->settings.reads, 0) << what;
    ASSERT_TRUE(f.runtime->open_window(main_window()));
    WebviewWindowBuilder::Spec second = main_window();
    second.label = "second";
    ASSERT_TRUE(f.runtime->open_window(second));
    EXPECT_EQ(f.platform->settings.reads, 1) << what;
    EXPECT_EQ(f.platform->windows[0].zoom, c.level) << what;
    EXPECT_EQ(f.platform->windows[1].zoom, c.level) << what;
    EXPECT_EQ(f.platform->warnings,
              c.warning.empty() ? std::vector<std::string>{} : std::vector{c.warning})
        << what;
    EXPECT_TRUE(f.platform->settings.writes.empty()) << what;  // nothing changed
  }
}

// One level for the application: a key in either window steps it from where the other left it,
// and a window opened later starts at it.
TEST(Runtime, WindowsShareTheApplicationsZoom) {
  Fixture f;
  ASSERT_TRUE(start_with_two_windows(f));
  EXPECT_EQ(f.runtime->zoom_command("main", ViewCommand::ZoomIn), 1.1);
  EXPECT_EQ(f.runtime->zoom_command("second", ViewCommand::ZoomIn), 1.25);
  f.runtime->wheel_turned("second", true, 1, ScrollUnit::Notches);
  EXPECT_EQ(f.runtime->wheel_unused("second"), 1.1);
  f.runtime->window_closed("second");
  EXPECT_EQ(f.runtime->zoom_command("second", ViewCommand::ZoomIn), std::nullopt);
  WebviewWindowBuilder::Spec third = main_window();
  third.label = "third";
  ASSERT_TRUE(f.runtime->open_window(third));
  EXPECT_EQ(f.platform->windows.back().zoom, 1.1);
  f.runtime->settings_due();
  EXPECT_EQ(f.platform->settings.writes, std::vector<std::string>{"{\"zoom\":1.1}\n"});
}

WebviewWindowBuilder::Spec window_at(std::string label, std::string address) {
  WebviewWindowBuilder::Spec spec;
  spec.label = std::move(label);
  spec.url = WebviewUrl::remote(std::move(address));
  return spec;
}

// Each window has an offline page of its own, fed by what its back end reports of its view's
// loads: the build's workspace is tried again (counting its own failures), a page elsewhere leads
// back to the address its window opened on, and a window that is gone answers nothing.
TEST(Runtime, EachWindowsFailedLoadsAreAnsweredByItsOwnOfflinePage) {
  Fixture f;
  ASSERT_TRUE(f.runtime->start());
  const std::string workspace = std::string(build::kWorkspaceOrigin) + "/calendar/";
  const std::string other = "https://127.0.0.1:8443/call";
  ASSERT_TRUE(f.runtime->open_window(window_at("main", workspace)));
  ASSERT_TRUE(f.runtime->open_window(window_at("second", other)));
  using Kind = OfflineAnswer::Kind;
  const auto fail = [&](std::string_view label, std::string_view address) {
    return f.runtime->load_failed(label, address, LoadFailure::Unreachable, "refused");
  };

  // The workspace in the first window fails and its offline page comes in.
  const OfflineAnswer first = fail("main", workspace);
  ASSERT_EQ(first.kind, Kind::ShowPage);
  EXPECT_EQ(first.texts.title, "Veloran");  // the description's product name
  EXPECT_TRUE(first.texts.retry);
  EXPECT_EQ(first.texts.address, workspace);
  EXPECT_EQ(first.texts.delay, backoff_seconds(1));
  f.runtime->load_started("main");
  f.runtime->load_finished("main");

  // Another origin in the second window is not tried again, and leads back to its own address.
  const OfflineAnswer elsewhere = fail("second", "https://elsewhere.example.org/");
  ASSERT_EQ(elsewhere.kind, Kind::ShowPage);
  EXPECT_FALSE(elsewhere.texts.retry);
  EXPECT_EQ(elsewhere.texts.address, other);
  EXPECT_EQ(elsewhere.texts.button, "Back to Veloran");
  f.runtime->load_started("second");

  // The network returns: only the window whose page retries the workspace loads it again, and
  // only the window on its offline page takes the reload key as a try of the failed address.
  EXPECT_EQ(f.runtime->network_changed("main", true).kind, Kind::LoadShown);
  EXPECT_EQ(f.runtime->network_changed("second", true).kind, Kind::None);
  EXPECT_EQ(f.runtime->reload_requested("main", false), ReloadHow::LoadShownAgain);
  f.runtime->load_started("main");  // the workspace again, which is not the offline page
  EXPECT_EQ(f.runtime->reload_requested("main", true), ReloadHow::ReloadBypassingCache);
  EXPECT_EQ(fail("main", workspace).texts.delay, backoff_seconds(2));
  // Each window counts its own failures of the workspace.
  f.runtime->load_started("second");
  EXPECT_EQ(fail("second", workspace).texts.delay, backoff_seconds(1));
  // A refused certificate is shown even over the offline page.
  EXPECT_EQ(f.runtime->certificate_refused("main", workspace, {.expired = true}).kind,
            Kind::ShowPage);

  // A closed window's loads get no answer, and its reload key does as it says.
  f.runtime->load_started("main");
  f.runtime->window_closed("main");
  EXPECT_EQ(fail("main", workspace).kind, Kind::None);
  EXPECT_EQ(f.runtime->certificate_refused("main", workspace, {}).kind, Kind::None);
  EXPECT_EQ(f.runtime->network_changed("main", true).kind, Kind::None);
  EXPECT_EQ(f.runtime->reload_requested("main", false), ReloadHow::Reload);
  EXPECT_EQ(f.runtime->reload_requested("main", true), ReloadHow::ReloadBypassingCache);
  EXPECT_EQ(fail("", workspace).kind, Kind::None);  // a view of no window
  // A window opened again under the label starts with a fresh count.
  ASSERT_TRUE(f.runtime->open_window(window_at("main", workspace)));
  EXPECT_EQ(fail("main", workspace).texts.delay, backoff_seconds(1));
}

// Each window's view comes back from the death of its web process on its own count; the shell's
// own end of the process, or a window that is gone, sets no reload.
TEST(Runtime, EachWindowRecoversFromItsWebProcessesDeathsOnItsOwnCount) {
  Fixture f;
  ASSERT_TRUE(start_with_two_windows(f));
  const auto delay = [&](std::string_view label, ProcessEnd why) {
    const auto reload = f.runtime->web_process_ended(label, why);
    return reload ? static_cast<int>(reload->delay.count()) : -1;
  };

  EXPECT_EQ(delay("main", ProcessEnd::Crashed), backoff_seconds(1));
  f.runtime->reloaded("main");
  EXPECT_EQ(delay("main", ProcessEnd::OutOfMemory), backoff_seconds(2));
  EXPECT_EQ(delay("second", ProcessEnd::Crashed), backoff_seconds(1));
  EXPECT_EQ(delay("second", ProcessEnd::ByShell), -1);
  const auto note = f.runtime->web_process_ended("main", ProcessEnd::Crashed);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->note, "recovery: web process died, reload 3 in 4s");

  f.runtime->window_closed("main");
  EXPECT_EQ(delay("main", ProcessEnd::Crashed), -1);
  f.runtime->reloaded("main");  // a timer that outlived its window
  EXPECT_EQ(delay("second", ProcessEnd::Crashed), backoff_seconds(2));
  ASSERT_TRUE(f.runtime->open_window(main_window()));
  EXPECT_EQ(delay("main", ProcessEnd::Crashed), backoff_seconds(1));
}

}  // namespace
}  // namespace veloran::shell
