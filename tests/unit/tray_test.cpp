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
  struct Log {
    std::vector<std::pair<TrayView, Done>> added;
    std::vector<TrayView> updates;
    std::vector<Rid> removed;
    std::vector<std::pair<Rid, bool>> templates;
  };
  explicit Desktop(Log& log) : log(log) {}
  void add(const TrayView& tray, Done done) override {
    log.added.emplace_back(tray, std::move(done));
  }
  void update(const TrayView& tray) override { log.updates.push_back(tray); }
  void remove(Rid tray) override { log.removed.push_back(tray); }
  std::vector<std::uint8_t> png(const Image& image) override {
    return {static_cast<std::uint8_t>(image.width), static_cast<std::uint8_t>(image.height)};
  }
  veloran::Result<void, std::string> set_icon_template(Rid tray, bool as_template) override {
    log.templates.emplace_back(tray, as_template);
    return {};
  }
  Log& log;
};

struct Bench {
  Resources resources;
  std::vector<std::string> scripts;
  EventService events{[this](const EventService::Delivery& d) { scripts.push_back(d.message); }};
  MenuService menus{resources, events, std::make_unique<NoMenus>(), {}};
  Desktop::Log log;
  Picture app_icon = std::make_shared<const Image>(Image{1, 1, {1, 2, 3, 4}});
  TrayService tray{resources, events, menus, std::make_unique<Desktop>(log), app_icon};

  // Starts tray|new; its answer comes when the desktop's does.
  std::optional<Answer>& start(nlohmann::json options, const char* from = "main") {
    answers.emplace_back();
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

TEST(Tray, PixelsGoOnTheBusAsArgb) {
  const Image image{2, 1, {1, 2, 3, 4, 10, 20, 30, 40}};
  EXPECT_EQ(argb_pixels(image), (std::vector<std::uint8_t>{4, 1, 2, 3, 40, 10, 20, 30}));
}

TEST(Tray, IconsAreAnsweredWhenTheDesktopTookThem) {
  Bench b;
  auto& refused = b.start({{"id", "early"}});
  ASSERT_EQ(b.log.added.size(), 1u);
  EXPECT_FALSE(refused);  // not before the desktop answered
  b.log.added[0].second(unexpected(std::string("no tray here")));
  ASSERT_TRUE(refused && !*refused);
  EXPECT_EQ(refused->error(), "no tray here");
  EXPECT_EQ(b.log.removed, std::vector<Rid>{b.log.added[0].first.rid});
  EXPECT_TRUE(b.call("get_by_id", {{"id", "early"}})->is_null());  // it is gone

  const Rid image =
      *b.resources.add("main", std::make_shared<const Image>(Image{1, 1, {9, 9, 9, 9}}));
  auto& taken = b.start({{"id", "agenda"}, {"title", "Agenda"}, {"icon", image}});
  const TrayView& shown = b.log.added[1].first;
  EXPECT_EQ(shown.title, "Agenda");
  EXPECT_EQ(shown.icon->rgba[0], 9);
  b.log.added[1].second({});
  ASSERT_TRUE(taken && *taken);
  const Rid rid = (**taken)["rid"].get<Rid>();
  EXPECT_EQ(**taken, (nlohmann::json{{"rid", rid}, {"id", "agenda"}}));
  EXPECT_EQ(*b.call("get_by_id", {{"id", "agenda"}}), **taken);

  auto& twice = b.start({{"id", "agenda"}});
  ASSERT_TRUE(twice && !*twice);
  EXPECT_EQ(twice->error(), "a tray icon with id `agenda` exists already");

  MenuNode whole;
  whole.kind = MenuNode::Kind::Menu;
  const Rid menu = *b.resources.add("main", whole);
  const Rid item = *b.resources.add("main", MenuNode{});
  const auto id = std::to_string(rid);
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
  EXPECT_EQ(b.log.templates, (std::vector<std::pair<Rid, bool>>{{rid, true}, {rid, true}}));
  const TrayView& last = b.log.updates.back();
  EXPECT_EQ(last.icon, b.app_icon);  // set back to none: the application's icon
  EXPECT_FALSE(last.visible);
  ASSERT_TRUE(last.menu);
  EXPECT_EQ(last.menu->view().rid, menu);

  // Clicks go to the document that made the icon, and the icon goes with that document.
  b.events.handle(call_from("main", "listen", {{"event", kTrayEvent}, {"handler", 3}}),
                  [](Answer) {});
  TrayClick click;
  click.kind = TrayClick::Kind::Click;
  click.x = 12;
  click.y = 34;
  b.tray.clicked(rid, click);
  ASSERT_EQ(b.scripts.size(), 1u);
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
    other.delta = -2;
    other.orientation = TrayClick::Orientation::Horizontal;
    b.tray.clicked(rid, other);
    EXPECT_NE(b.scripts.back().find(k.shown), std::string::npos) << b.scripts.back();
  }
  b.resources.forget("main");
  EXPECT_EQ(b.log.removed.back(), rid);

  for (std::size_t i = 0; i < kMaxTrays; ++i) b.start(nlohmann::json::object());
  auto& one_more = b.start(nlohmann::json::object());
  ASSERT_TRUE(one_more && !*one_more);
  EXPECT_EQ(one_more->error(), "this page has 16 tray icons already, the most a page may have");
}

using Entry = MenuView::Entry;

Entry entry(Rid rid, std::vector<Entry> items = {}) {
  Entry e;
  e.rid = rid;
  e.label = std::to_string(rid);
  e.type = items.empty() ? Entry::Type::Item : Entry::Type::Submenu;
  e.items = std::move(items);
  return e;
}

// 1 2(3 4(5)) 6, the icons of 1, 3 and 6 100 bytes each.
std::shared_ptr<const TrayMenu> sample_menu(TrayMenuLimits limits) {
  MenuView view;
  view.rid = 100;
  view.items = {entry(1), entry(2, {entry(3), entry(4, {entry(5)})}), entry(6)};
  const auto png = std::make_shared<const std::vector<std::uint8_t>>(100, 7);
  return std::make_shared<const TrayMenu>(view, std::map<Rid, Png>{{1, png}, {3, png}, {6, png}},
                                          limits);
}

// A node as text: "2(3* 4)": the id, * when its icon is carried, its items in brackets.
std::string shape(const TrayMenuNode& node) {
  std::string out = std::to_string(node.entry != nullptr ? node.entry->rid : 0);
  if (node.icon != nullptr) out += "*";
  if (node.items.empty()) return out;
  out += "(";
  for (const auto& item : node.items) out += shape(item) + (&item != &node.items.back() ? " " : "");
  return out + ")";
}

TEST(Tray, WhatOneAnswerCarriesOfAMenu) {
  const auto limited = [](std::size_t entries, int depth, std::size_t icon_bytes) {
    TrayMenuLimits l;
    l.entries = entries;
    l.depth = depth;
    l.icon_bytes = icon_bytes;
    return l;
  };
  const TrayMenuLimits any = limited(1024, 16, 1u << 20);
  const struct {
    TrayMenuLimits limits;
    std::int32_t parent;
    int depth;
    bool icons;
    const char* shape;  // "" for an error
  } cases[] = {
      {any, 0, -1, true, "0(1* 2(3* 4(5)) 6*)"},
      {any, 0, 0, true, "0"},
      {any, 0, 1, true, "0(1* 2 6*)"},
      {any, 2, -1, true, "2(3* 4(5))"},
      {any, 5, -1, true, "5"},
      {any, 0, -1, false, "0(1 2(3 4(5)) 6)"},
      {any, 99, -1, true, ""},
      // What the limits leave out: items past the count (the menu itself is one), levels past
      // the depth however deep the tray asks, icons past the bytes (the items stay).
      {limited(4, 16, 1u << 20), 0, -1, true, "0(1* 2(3*))"},
      {limited(1024, 2, 1u << 20), 0, -1, true, "0(1* 2(3* 4) 6*)"},
      {limited(1024, 2, 1u << 20), 0, 5, true, "0(1* 2(3* 4) 6*)"},
      {limited(1024, 16, 250), 0, -1, true, "0(1* 2(3* 4(5)) 6)"},
  };
  for (const auto& c : cases) {
    const auto menu = sample_menu(c.limits);
    const auto got = menu->layout(c.parent, c.depth, c.icons);
    EXPECT_EQ(got ? shape(*got) : "", c.shape) << c.parent << " " << c.depth;
  }

  const std::int32_t ids[] = {6, 99, 0, 3};
  const auto group = [&](TrayMenuLimits limits) {
    const auto menu = sample_menu(limits);
    std::string out;
    for (const auto& node : menu->group(ids, true)) out += shape(node) + " ";
    return out;
  };
  EXPECT_EQ(group(any), "6* 0 3* ") << "ids the menu does not hold are left out";
  EXPECT_EQ(group(limited(2, 16, 1u << 20)), "6* 0 ");
  EXPECT_EQ(group(limited(1024, 16, 150)), "6* 0 3 ");
}

TEST(Tray, OneCallOfMenuEventsClicksEachItemOnceAndAFewItemsAtMost) {
  TrayMenuLimits limits;
  limits.clicks = 2;
  const auto menu = sample_menu(limits);
  using Events = std::vector<TrayMenuEvent>;
  Events flood(50000, {1, "clicked"});
  flood.push_back({99, "clicked"});
  const struct {
    Events events;
    std::vector<Rid> clicked;
    std::vector<std::int32_t> errors;
    bool any_found;
  } cases[] = {
      {{{1, "clicked"}}, {1}, {}, true},
      {{{5, "clicked"}}, {5}, {}, true},  // in a submenu
      {{{99, "clicked"}}, {}, {99}, false},
      {{{0, "clicked"}}, {}, {0}, false},  // the menu itself is not an item
      {{{1, "hovered"}, {3, "opened"}}, {}, {}, true},
      {{{99, "clicked"}, {6, "clicked"}}, {6}, {99}, true},
      {{{1, "clicked"}, {3, "clicked"}, {6, "clicked"}, {1, "clicked"}, {6, "hovered"}},
       {1, 3},
       {6},
       true},
      {flood, {1}, {99}, true},
  };
  for (const auto& c : cases) {
    const TrayMenuEvents got = menu->take(c.events);
    EXPECT_EQ(got.clicked, c.clicked) << c.events.size() << " events";
    EXPECT_EQ(got.errors, c.errors) << c.events.size() << " events";
    EXPECT_EQ(got.any_found, c.any_found) << c.events.size() << " events";
  }
}

TEST(Tray, TheTrayIsGivenIconsMadeSmallOncePerPicture) {
  Bench b;
  Image large{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)};
  const Rid image = *b.resources.add("main", std::make_shared<const Image>(std::move(large)));
  const Picture picture = std::get<Picture>(*b.resources.find(image));
  MenuNode icon;
  icon.kind = MenuNode::Kind::Icon;
  icon.icon = picture;
  const Rid first = *b.resources.add("main", icon);
  const Rid second = *b.resources.add("main", icon);
  MenuNode whole;
  whole.kind = MenuNode::Kind::Menu;
  const Rid menu = *b.resources.add("main", whole);
  ASSERT_TRUE(b.resources.insert(menu, first, 0));
  ASSERT_TRUE(b.resources.insert(menu, second, 1));
  b.start({{"icon", image}, {"menu", menu}});
  ASSERT_EQ(b.log.added.size(), 1u);
  const TrayView& shown = b.log.added[0].first;
  ASSERT_TRUE(shown.pixmaps);
  EXPECT_EQ(shown.pixmaps->back().width, 48u);
  ASSERT_TRUE(shown.menu);
  const auto layout = shown.menu->layout(0, -1, true);
  ASSERT_TRUE(layout && layout->items.size() == 2);
  ASSERT_NE(layout->items[0].icon, nullptr);
  EXPECT_EQ(*layout->items[0].icon, (std::vector<std::uint8_t>{16, 16})) << "encoded at 16x16";
  EXPECT_EQ(layout->items[0].icon, layout->items[1].icon) << "one encoding for both";
}

}  // namespace
}  // namespace veloran::shell::builtin
