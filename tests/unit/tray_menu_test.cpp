// A tray icon's menu as the Linux tray reads it over the bus: what one answer carries of it
// within its caps, what one call of events chooses, and the icon's pictures in the bus's forms.
#include "shell/gtk/policy/tray_menu.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veloran::shell::gtk::policy {
namespace {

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

TEST(TrayMenu, WhatOneAnswerCarriesOfAMenu) {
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

TEST(TrayMenu, OneCallOfMenuEventsClicksEachItemOnceAndAFewItemsAtMost) {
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

TEST(TrayMenu, TheTrayIsGivenIconsMadeSmallOncePerPicture) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> encoded;
  TrayIconForms forms([&](const Image& image) {
    encoded.emplace_back(image.width, image.height);
    return std::vector<std::uint8_t>{static_cast<std::uint8_t>(image.width),
                                     static_cast<std::uint8_t>(image.height)};
  });
  const Picture picture =
      std::make_shared<const Image>(Image{64, 64, std::vector<std::uint8_t>(64 * 64 * 4, 255)});
  MenuView menu;
  menu.rid = 100;
  menu.items = {entry(1), entry(2)};
  for (Entry& e : menu.items) e.icon = picture;
  builtin::TrayView view;
  view.rid = 7;
  view.title = "Agenda";
  view.icon = picture;
  view.menu = std::make_shared<const MenuView>(menu);

  const BusTray shown = bus_tray(view, forms);
  EXPECT_EQ(shown.view.title, "Agenda");
  ASSERT_TRUE(shown.pixmaps);
  EXPECT_EQ(shown.pixmaps->back().width, 48u);
  ASSERT_TRUE(shown.menu);
  EXPECT_EQ(shown.menu->view().rid, 100);
  const auto layout = shown.menu->layout(0, -1, true);
  ASSERT_TRUE(layout && layout->items.size() == 2);
  ASSERT_NE(layout->items[0].icon, nullptr);
  EXPECT_EQ(*layout->items[0].icon, (std::vector<std::uint8_t>{16, 16})) << "encoded at 16x16";
  EXPECT_EQ(layout->items[0].icon, layout->items[1].icon) << "one encoding for both";

  // Shown again (a title changed, a menu changed), the icon is not made small again.
  view.title = "Later";
  const BusTray again = bus_tray(view, forms);
  EXPECT_EQ(again.pixmaps, shown.pixmaps);
  EXPECT_EQ(encoded.size(), 1u);
  view.menu = nullptr;
  EXPECT_FALSE(bus_tray(view, forms).menu) << "an icon without a menu";
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
