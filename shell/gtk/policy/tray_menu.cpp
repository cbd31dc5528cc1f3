/*
 * Prepares a tray icon's view for the bus and answers reads of its menu. bus_tray gets the pixmaps
 * and item icons ready, then builds a TrayMenu, which indexes its entries by id once. layout and
 * group both make their nodes through node, charging one Budget per call, while take sorts
 * reported events into clicks and errors without changing the menu.
 */
#include "shell/gtk/policy/tray_menu.hpp"

#include <algorithm>
#include <set>
#include <utility>

namespace veloran::shell::gtk::policy {
namespace {

// The icons of `entries` and the items below them, as menu icons.
void add_icons(const std::vector<MenuView::Entry>& entries, TrayIconForms& forms,
               std::map<Rid, Png>& out) {
  for (const MenuView::Entry& e : entries) {
    if (e.icon) out.emplace(e.rid, forms.menu_icon(e.icon));
    add_icons(e.items, forms, out);
  }
}

}  // namespace

TrayMenu::TrayMenu(MenuView view, std::map<Rid, Png> icons, TrayMenuLimits limits)
    : view_(std::move(view)), icons_(std::move(icons)), limits_(limits) {
  // The index points into view_, so view_ must not change afterwards. If an id occurs twice,
  // emplace keeps the first one met.
  std::vector<const std::vector<Entry>*> lists{&view_.items};
  while (!lists.empty()) {
    const std::vector<Entry>* list = lists.back();
    lists.pop_back();
    for (const Entry& e : *list) {
      entries_.emplace(e.rid, &e);
      lists.push_back(&e.items);
    }
  }
}

const TrayMenu::Entry* TrayMenu::find(std::int32_t id) const {
  const auto it = entries_.find(id);
  return it != entries_.end() ? it->second : nullptr;
}

TrayMenuNode TrayMenu::node(const Entry* entry, bool icons, Budget& budget) const {
  TrayMenuNode n;
  n.entry = entry;
  ++budget.entries;
  const auto icon = entry != nullptr && icons ? icons_.find(entry->rid) : icons_.end();
  // An icon that would pass the byte limit is left out while its item stays, and a smaller one
  // later may still fit.
  if (icon != icons_.end() && icon->second && !icon->second->empty() &&
      budget.icon_bytes + icon->second->size() <= limits_.icon_bytes) {
    budget.icon_bytes += icon->second->size();
    n.icon = icon->second.get();
  }
  return n;
}

// Goes depth first, so a large submenu can use up the entries before its parent's later items are
// reached.
void TrayMenu::add_items(TrayMenuNode& into, const std::vector<Entry>& items, int depth, bool icons,
                         Budget& budget) const {
  if (depth == 0) return;
  for (const Entry& e : items) {
    if (budget.entries >= limits_.entries) return;
    into.items.push_back(node(&e, icons, budget));
    add_items(into.items.back(), e.items, depth - 1, icons, budget);
  }
}

std::optional<TrayMenuNode> TrayMenu::layout(std::int32_t parent, int depth, bool icons) const {
  if (!holds(parent)) return std::nullopt;
  const Entry* entry = parent == 0 ? nullptr : find(parent);
  Budget budget;
  TrayMenuNode root = node(entry, icons, budget);
  // With the default limits both -1 and 40 come to 16 levels, and 0 gives the item alone.
  const int levels = depth < 0 ? limits_.depth : std::min(depth, limits_.depth);
  add_items(root, entry != nullptr ? entry->items : view_.items, levels, icons, budget);
  return root;
}

std::vector<TrayMenuNode> TrayMenu::group(std::span<const std::int32_t> ids, bool icons) const {
  std::vector<TrayMenuNode> out;
  Budget budget;
  for (const std::int32_t id : ids) {
    if (budget.entries >= limits_.entries) break;
    if (holds(id)) out.push_back(node(id == 0 ? nullptr : find(id), icons, budget));
  }
  return out;
}

TrayMenuEvents TrayMenu::take(std::span<const TrayMenuEvent> events) const {
  TrayMenuEvents out;
  std::set<Rid> clicked;
  for (const TrayMenuEvent& event : events) {
    // find gives nothing for id 0, so an event about the menu itself ends up in errors.
    const Entry* e = find(event.id);
    if (e == nullptr) {
      out.errors.push_back(event.id);
      continue;
    }
    out.any_found = true;
    // Repeats are passed over before the cap is checked, so clicking a chosen item again is no
    // error even at the cap.
    if (event.kind != "clicked" || clicked.count(e->rid) != 0) continue;
    if (clicked.size() >= limits_.clicks) {
      out.errors.push_back(event.id);
      continue;
    }
    clicked.insert(e->rid);
    out.clicked.push_back(e->rid);
  }
  return out;
}

BusTray bus_tray(builtin::TrayView view, TrayIconForms& forms) {
  BusTray out;
  out.pixmaps = forms.pixmaps(view.icon);
  if (view.menu) {
    std::map<Rid, Png> icons;
    add_icons(view.menu->items, forms, icons);
    out.menu = std::make_shared<const TrayMenu>(*view.menu, std::move(icons));
  }
  // Moved last, since the icon and the menu are read from view above.
  out.view = std::move(view);
  return out;
}

}  // namespace veloran::shell::gtk::policy
