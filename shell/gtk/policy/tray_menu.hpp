#pragma once
// A tray icon as the Linux tray reads it over the session bus: its pixmaps, and its menu as
// com.canonical.dbusmenu has it, items found by int32 id (the page's object ids), read as a
// layout by depth or as groups of items, and told of events. What one answer carries is capped,
// for pages may make menus of hundreds of items, a tray reads them whenever the user opens one,
// and any program on the bus may ask as often as it likes.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "shell/builtin/tray.hpp"
#include "shell/gtk/policy/tray_icons.hpp"

namespace veloran::shell::gtk::policy {

using builtin::MenuView;
using builtin::Rid;

// What one answer to the desktop's tray may carry of a tray menu.
struct TrayMenuLimits {
  std::size_t entries = 1024;         // items in one answer
  int depth = 16;                     // levels of submenus below the one asked for
  std::size_t icon_bytes = 1u << 20;  // item icons (PNG data) in one answer
  std::size_t clicks = 16;            // items one call of events clicks
};

// One item of a tray menu the desktop asked for, with what of it the answer carries.
struct TrayMenuNode {
  const MenuView::Entry* entry = nullptr;           // none: the menu itself
  const std::vector<std::uint8_t>* icon = nullptr;  // its icon as PNG, when carried
  std::vector<TrayMenuNode> items;                  // below it, when asked for
};

// What the desktop's tray says happened in a menu: an item `clicked`, "hovered", "opened"...
struct TrayMenuEvent {
  std::int32_t id = 0;
  std::string_view kind;
};

// What one call reporting menu events comes to.
struct TrayMenuEvents {
  std::vector<Rid> clicked;          // the items chosen, each once, in order
  std::vector<std::int32_t> errors;  // ids of the events not taken: no such item, or one click
                                     // too many
  bool any_found = false;            // whether any event was about an item of the menu
};

// A tray icon's menu as the desktop's tray reads it: its items found by id, their icons ready.
class TrayMenu {
 public:
  using Entry = MenuView::Entry;
  TrayMenu(MenuView view, std::map<Rid, Png> icons, TrayMenuLimits limits = {});
  TrayMenu(const TrayMenu&) = delete;
  TrayMenu& operator=(const TrayMenu&) = delete;

  const MenuView& view() const { return view_; }
  // The item `id` (anywhere in the menu); none for the menu itself or an id it does not hold.
  const Entry* find(std::int32_t id) const;
  bool holds(std::int32_t id) const { return id == 0 || find(id) != nullptr; }

  // The item `parent` (0: the menu) with its items down to `depth` levels (-1: all), each with
  // its icon when `icons`; within the limits, the items past them left out (and the icons past
  // theirs). Nothing for an id the menu does not hold.
  std::optional<TrayMenuNode> layout(std::int32_t parent, int depth, bool icons) const;
  // The items `ids` the menu holds (0: the menu itself), each with its icon when `icons`, within
  // the limits.
  std::vector<TrayMenuNode> group(std::span<const std::int32_t> ids, bool icons) const;
  // What one call with `events` does: an item clicked however many times in it is chosen once,
  // and at most `clicks` items are.
  TrayMenuEvents take(std::span<const TrayMenuEvent> events) const;

 private:
  struct Budget {
    std::size_t entries = 0;
    std::size_t icon_bytes = 0;
  };
  TrayMenuNode node(const Entry* entry, bool icons, Budget& budget) const;
  void add_items(TrayMenuNode& into, const std::vector<Entry>& items, int depth, bool icons,
                 Budget& budget) const;

  MenuView view_;
  std::map<Rid, Png> icons_;
  TrayMenuLimits limits_;
  std::map<Rid, const Entry*> entries_;
};

// A tray icon as its StatusNotifierItem shows it: the page's icon as pixmaps, its menu (none
// without one) ready to be read.
struct BusTray {
  builtin::TrayView view;
  Pixmaps pixmaps;
  std::shared_ptr<const TrayMenu> menu;
};

// `view` in the forms of the bus, its pictures from `forms`.
BusTray bus_tray(builtin::TrayView view, TrayIconForms& forms);

}  // namespace veloran::shell::gtk::policy
