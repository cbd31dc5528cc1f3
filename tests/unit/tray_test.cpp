// The tray service without a desktop: icons answered only once the desktop took them, the error
// texts of its arguments, clicks that reach the page, and icons that go with their document.
#include "shell/builtin/tray.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/service_calls.hpp"

namespace veloran::shell::builtin {
namespace {

using calls::call_from;

struct NoMenus final : MenuDesktop {
  veloran::Result<void, std::string> popup(const std::string&, const MenuView&,
                                           std::optional<Point>) override {
    return {};
  }
  void close_popup() override {}
  void set_app_menu(const MenuView*) override {}
  veloran::Result<void, std::string> set_window_menu(const std::string&, const MenuView*) override {
    return {};
  }
  veloran::Result<void, std::string> set_submenu_role(const MenuView*, SubmenuRole) override {
    return {};
  }
};

// A desktop tray that answers `add` when told to, and keeps what it was shown.
struct Desktop final : TrayDesktop {
  // Kept apart from Desktop because the service takes ownership of the desktop through a
  // unique_ptr, while the test still has to read the calls and answer them.
  struct Log {
    std::vector<std::pair<TrayView, Done>> added;
    std::vector<TrayView> updates;
    std::vector<Rid> removed;
    std::vector<std::pair<Rid, bool>> templates;
  };
  explicit Desktop(Log& log) : log(log) {}
  void add(const TrayView& tray, Done done) override {
    // The Done is stored and not called, so the request stays open until the test calls
    // added[i].second with a result or an error.
    log.added.emplace_back(tray, std::move(done));
  }
  void update(const TrayView& tray) override { log.updates.push_back(tray); }
  void remove(Rid tray) override { log.removed.push_back(tray); }
  veloran::Result<void, std::string> set_icon_template(Rid tray, bool as_template) override {
    log.templates.emplace_back(tray, as_template);
    return {};
  }
  Log& log;
};

// Members are built in the order they are declared. The services take references to the ones above
// them, and the tray also needs the log and the application's icon, so those must stay above it.
struct Bench {
  Resources resources;
  std::vector<std::string> scripts;
  // Keeps just the message of each delivery, in order; the tests search this text for the event's
  // payload.
  EventService events{[this](const EventService::Delivery& d) { scripts.push_back(d.message); }};
  MenuService menus{resources, events, std::make_unique<NoMenus>(), {}};
  Desktop::Log log;
  Picture app_icon = std::make_shared<const Image>(Image{1, 1, {1, 2, 3, 4}});
  TrayService tray{resources, events, menus, std::make_unique<Desktop>(log), app_icon};

  // Starts tray|new; its answer comes when the desktop's does.
  std::optional<Answer>& start(nlohmann::json options, const char* from = "main") {
    answers.emplace_back();
    // The callback keeps this reference after start() has returned, since the desktop's answer may
    // come much later.
    auto& slot = answers.back();
    EXPECT_TRUE(tray.handle(call_from(from, "new", {{"options", std::move(options)}}),
                            [&slot](Answer a) { slot = std::move(a); }));
    return slot;
  }
  Answer call(const std::string& operation, nlohmann::json args) {
    return calls::run(tray, call_from("main", operation, std::move(args)));
  }
  std::deque<std::optional<Answer>> answers;  // stays where it is as it grows
};

// The same bench serves the whole test: a refused icon, a taken one, a second with the same id,
// wrong arguments, clicks, the end of the document, and last the limit per page.
TEST(Tray, IconsAreAnsweredWhenTheDesktopTookThem) {
  Bench b;
  auto& refused = b.start({{"id", "early"}});
  ASSERT_EQ(b.log.added.size(), 1u);
  EXPECT_FALSE(refused);  // not before the desktop answered
  b.log.added[0].second(unexpected(std::string("no tray here")));
  // Two layers are checked: the outer optional says that an answer came, the inner result that it
  // is an error.
  ASSERT_TRUE(refused && !*refused);
  EXPECT_EQ(refused->error(), "no tray here");
  // A refusal also makes the service call remove() on the desktop, with the rid it had passed to
  // add().
  EXPECT_EQ(b.log.removed, std::vector<Rid>{b.log.added[0].first.rid});
  // Asking for an unknown id is a success that holds null, not an error.
  EXPECT_TRUE(b.call("get_by_id", {{"id", "early"}})->is_null());  // it is gone

  // The bytes differ from the application icon's 1, 2, 3, 4, so a first byte of 9 below shows that
  // the page's own picture was used.
  const Rid image =
      *b.resources.add("main", std::make_shared<const Image>(Image{1, 1, {9, 9, 9, 9}}));
  auto& taken = b.start({{"id", "agenda"}, {"title", "Agenda"}, {"icon", image}});
  // Refers into the log's vector, where a later add() may move the elements, so it is read before
  // the next start().
  const TrayView& shown = b.log.added[1].first;
  EXPECT_EQ(shown.title, "Agenda");
  EXPECT_EQ(shown.icon->rgba[0], 9);
  b.log.added[1].second({});
  ASSERT_TRUE(taken && *taken);
  const Rid rid = (**taken)["rid"].get<Rid>();
  EXPECT_EQ(**taken, (nlohmann::json{{"rid", rid}, {"id", "agenda"}}));
  EXPECT_EQ(*b.call("get_by_id", {{"id", "agenda"}}), **taken);

  auto& twice = b.start({{"id", "agenda"}});
  // The answer is there though no Done was called: a taken id is refused without waiting for the
  // desktop.
  ASSERT_TRUE(twice && !*twice);
  EXPECT_EQ(twice->error(), "a tray icon with id `agenda` exists already");

  MenuNode whole;
  whole.kind = MenuNode::Kind::Menu;
  const Rid menu = *b.resources.add("main", whole);
  // A default-built node counts as a single menu item, which set_menu has to refuse below.
  const Rid item = *b.resources.add("main", MenuNode{});
  const auto id = std::to_string(rid);
  // An empty error means that the call succeeds. The rows run in order on the same icon, and the
  // successful ones at the end leave the state that is checked after the loop.
  const struct {
    const char* operation;
    nlohmann::json args;
    std::string error;
  } cases[] = {
      {"set_title", {{"rid", rid}, {"title", 5}}, "argument `title` must be text"},
      {"set_tooltip",
       {{"rid", rid}, {"tooltip", std::string(2000, 't')}},
       "argument `tooltip` is longer than 1024 bytes"},
      {"set_visible", {{"rid", rid}}, "missing argument `visible`"},
      {"set_menu",
       {{"rid", rid}, {"menu", item}},
       "object " + std::to_string(item) + " is a menu item, not a menu"},
      {"set_menu",
       {{"rid", rid}, {"menu", image}},
       "object " + std::to_string(image) + " is an image, not a menu"},
      {"set_icon",
       {{"rid", rid}, {"icon", menu}},
       "object " + std::to_string(menu) + " is a menu, not an image"},
      {"set_title",
       {{"rid", image}, {"title", "x"}},
       "object " + std::to_string(image) + " is an image, not a tray icon"},
      {"set_show_menu_on_left_click",
       {{"rid", rid}, {"show", "no"}},
       "argument `show` must be true or false"},
      {"set_icon_as_template", {{"rid", rid}}, "missing argument `asTemplate`"},
      {"remove_by_id", {{"id", "nosuch"}}, "no tray icon with id `nosuch`"},
      // Handed to the desktop, which takes them.
      {"set_icon_as_template", {{"rid", rid}, {"asTemplate", true}}, ""},
      {"set_icon_with_as_template", {{"rid", rid}, {"icon", nullptr}, {"asTemplate", true}}, ""},
      {"set_temp_dir_path", {{"rid", rid}, {"path", "icons"}}, ""},
      {"set_menu", {{"rid", rid}, {"menu", menu}}, ""},
      {"set_visible", {{"rid", rid}, {"visible", false}}, ""},
  };
  for (const auto& c : cases) {
    const auto answer = b.call(c.operation, c.args);
    EXPECT_EQ(answer ? std::string() : answer.error(), c.error)
        << c.operation << " " << c.args.dump();
  }
  // One entry from each of the two successful template calls; the row with the missing argument
  // must not reach the desktop.
  EXPECT_EQ(b.log.templates, (std::vector<std::pair<Rid, bool>>{{rid, true}, {rid, true}}));
  // An update carries the whole view and not just the change: the last row altered the visibility,
  // yet the icon and the menu are there too.
  const TrayView& last = b.log.updates.back();
  EXPECT_EQ(last.icon, b.app_icon);  // set back to none: the application's icon
  EXPECT_FALSE(last.visible);
  ASSERT_TRUE(last.menu);
  EXPECT_EQ(last.menu->rid, menu);

  // Clicks go to the document that made the icon, and the icon goes with that document.
  b.events.handle(call_from("main", "listen", {{"event", kTrayEvent}, {"handler", 3}}),
                  [](Answer) {});
  TrayClick click;
  click.kind = TrayClick::Kind::Click;
  click.x = 12;
  click.y = 34;
  b.tray.clicked(rid, click);
  ASSERT_EQ(b.scripts.size(), 1u);
  // The keys can be matched as one run of text because nlohmann::json keeps an object's keys
  // sorted. A Click is reported to the page as "Activate".
  EXPECT_NE(b.scripts[0].find(R"("payload":{"id":"agenda","position":{"x":12,"y":34},"rid":)" + id +
                              R"(,"type":"Activate"})"),
            std::string::npos)
      << b.scripts[0];
  // Each way of reaching the icon by the page's name for it; a turn of the wheel says how far.
  const struct {
    TrayClick::Kind kind;
    const char* shown;
  } kinds[] = {
      {TrayClick::Kind::MiddleClick, R"("type":"SecondaryActivate")"},
      {TrayClick::Kind::ContextMenu, R"("type":"ContextMenu")"},
      {TrayClick::Kind::Scroll, R"("delta":-2,"id":"agenda","orientation":"horizontal")"},
  };
  for (const auto& k : kinds) {
    TrayClick other;
    other.kind = k.kind;
    // Set for each kind, though just the Scroll row looks for the two values in its payload.
    other.delta = -2;
    other.orientation = TrayClick::Orientation::Horizontal;
    b.tray.clicked(rid, other);
    EXPECT_NE(b.scripts.back().find(k.shown), std::string::npos) << b.scripts.back();
  }
  b.resources.forget("main");
  EXPECT_EQ(b.log.removed.back(), rid);

  // None of these icons is answered by the desktop, so the limit also counts icons that are still
  // waiting.
  for (std::size_t i = 0; i < kMaxTrays; ++i) b.start(nlohmann::json::object());
  auto& one_more = b.start(nlohmann::json::object());
  ASSERT_TRUE(one_more && !*one_more);
  EXPECT_EQ(one_more->error(), "this page has 16 tray icons already, the most a page may have");
}

// The desktop is shown the page's pictures as they are, the icon's and its menu items'; how it
// shows them is its own.
TEST(Tray, TheDesktopIsShownTheIconAndItsMenuWithTheirPictures) {
  Bench b;
  const Picture picture = std::make_shared<const Image>(Image{1, 1, {9, 9, 9, 9}});
  const Rid image = *b.resources.add("main", picture);
  MenuNode icon;
  icon.kind = MenuNode::Kind::Icon;
  icon.icon = picture;
  const Rid first = *b.resources.add("main", icon);
  MenuNode whole;
  whole.kind = MenuNode::Kind::Menu;
  const Rid menu = *b.resources.add("main", whole);
  // The item goes in at position 0 of the menu, so the view shown below must hold it as its one
  // entry.
  ASSERT_TRUE(b.resources.insert(menu, first, 0));
  b.start({{"icon", image}, {"menu", menu}});
  ASSERT_EQ(b.log.added.size(), 1u);
  // The view is complete as soon as add() is called; this request is left unanswered.
  const TrayView& shown = b.log.added[0].first;
  // Compares pointers, not pixels: the desktop must get the very picture that was registered.
  EXPECT_EQ(shown.icon, picture);
  ASSERT_TRUE(shown.menu);
  EXPECT_EQ(shown.menu->rid, menu);
  ASSERT_EQ(shown.menu->items.size(), 1u);
  EXPECT_EQ(shown.menu->items[0].rid, first);
  EXPECT_EQ(shown.menu->items[0].icon, picture);
}

}  // namespace
}  // namespace veloran::shell::builtin
