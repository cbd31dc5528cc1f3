#include "shell/builtin/menu_model.hpp"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <utility>

namespace veloran::shell::builtin {
namespace {

using Kind = MenuNode::Kind;

struct KindName {
  Kind kind;
  const char* name;
};
// Searched in both directions, by name and by kind, so names and kinds must each stay unique. Name
// matching is exact, including case.
constexpr KindName kKinds[] = {
    {Kind::Menu, "Menu"},   {Kind::Submenu, "Submenu"}, {Kind::Item, "MenuItem"},
    {Kind::Check, "Check"}, {Kind::Icon, "Icon"},       {Kind::Predefined, "Predefined"},
};

// The predefined items by the page's names for them.
struct Standard {
  const char* name;
  std::optional<MenuAction> action;  // none: not offered on this desktop, left out when shown
  const char* title;                 // when the default menu has no such item
};
// Names are matched exactly. An action stands in at most one row, because make_default goes from
// an action back to its row and takes the first match. Titles mark the mnemonic with '&', which
// entry converts for display.
constexpr Standard kStandard[] = {
    {"Separator", std::nullopt, ""},
    {"Undo", MenuAction::Undo, "Undo"},
    {"Redo", MenuAction::Redo, "Redo"},
    {"Cut", MenuAction::Cut, "Cu&t"},
    {"Copy", MenuAction::Copy, "&Copy"},
    {"Paste", MenuAction::Paste, "&Paste"},
    {"SelectAll", MenuAction::SelectAll, "Select &All"},
    {"Minimize", MenuAction::Minimize, "&Minimize"},
    {"Maximize", MenuAction::Zoom, "Zoom"},
    {"Fullscreen", MenuAction::ToggleFullscreen, "Toggle Full Screen"},
    {"Hide", MenuAction::Hide, "Hide"},
    {"HideOthers", std::nullopt, "Hide Others"},
    {"ShowAll", std::nullopt, "Show All"},
    {"CloseWindow", MenuAction::CloseWindow, "C&lose Window"},
    {"Quit", MenuAction::Quit, "Quit"},
    {"About", MenuAction::About, "About"},
    {"Services", std::nullopt, "Services"},
};

// The result points into the constant table, so it stays valid for the life of the program; null
// means the name is not in it.
const Standard* standard_named(std::string_view name) {
  for (const auto& s : kStandard) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

constexpr std::string_view kSeparator = "Separator";

// The cast to unsigned char matters: tolower is undefined for negative values other than EOF,
// which bytes above 127 would give where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The shell's name (keys.hpp) of a key as a page names it, or none.
std::optional<std::string> key_name(std::string_view key) {
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    if (std::string_view(",./;'[]\\`=-").find(key[0]) != std::string_view::npos) {
      return std::string(key);
    }
    return std::nullopt;
  }
  const std::string k = lower(key);
  if (k.size() >= 2 && k[0] == 'f' && std::all_of(k.begin() + 1, k.end(), ::isdigit)) {
    const int n = std::stoi(k.substr(1));
    if (n >= 1 && n <= 24 && k[1] != '0') return "F" + std::to_string(n);
    return std::nullopt;
  }
  static const std::pair<const char*, const char*> named[] = {
      {"enter", "Enter"},
      {"return", "Enter"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"tab", "Tab"},
      {"space", "Space"},
      {"backspace", "Backspace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "PageUp"},
      {"pagedown", "PageDown"},
      {"up", "Up"},
      {"arrowup", "Up"},
      {"down", "Down"},
      {"arrowdown", "Down"},
      {"left", "Left"},
      {"arrowleft", "Left"},
      {"right", "Right"},
      {"arrowright", "Right"},
      {"plus", "+"},
      {"minus", "-"},
  };
  for (const auto& [name, shell_name] : named) {
    if (k == name) return std::string(shell_name);
  }
  return std::nullopt;
}

}  // namespace

veloran::Result<Key, std::string> page_key(std::string_view text) {
  const std::string whole(text);
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t plus = text.find('+', start);
    pieces.push_back(text.substr(start, plus == std::string_view::npos ? plus : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  for (const auto p : pieces) {
    if (p.empty()) {
      return unexpected("accelerator `" + whole + "` is not like CmdOrCtrl+Shift+S");
    }
  }
  Modifiers held;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string m = lower(pieces[i]);
    if (m == "cmdorctrl" || m == "commandorcontrol") {
      held.add(Modifier::Primary);
    } else if (m == "ctrl" || m == "control") {
      held.add(Modifier::Control);
    } else if (m == "shift") {
      held.add(Modifier::Shift);
    } else if (m == "alt" || m == "option") {
      held.add(Modifier::Alt);
    } else if (m == "cmd" || m == "command" || m == "super" || m == "meta") {
      held.add(Modifier::Super);
    } else {
      return unexpected("accelerator `" + whole + "`: unknown modifier `" + std::string(pieces[i]) +
                        "`");
    }
  }
  const auto key = key_name(pieces.back());
  if (!key) {
    return unexpected("accelerator `" + whole + "`: unknown key `" + std::string(pieces.back()) +
                      "`");
  }
  return Key{held, *key};
}

std::optional<MenuNode::Kind> menu_kind_named(std::string_view name) {
  for (const auto& k : kKinds) {
    if (name == k.name) return k.kind;
  }
  return std::nullopt;
}

const char* menu_kind_text(MenuNode::Kind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "MenuItem";
}

// True also for names whose row has no action, such as "HideOthers": a page may name them, though
// append_entries does not show them.
bool is_predefined(std::string_view name) { return standard_named(name) != nullptr; }

MenuModel::MenuModel(Resources& resources, std::vector<Submenu> default_menu)
    : resources_(resources), default_menu_(std::move(default_menu)) {
  for (const Submenu& submenu : default_menu_) {
    for (const MenuItem& item : submenu.items) {
      // The map keeps pointers into default_menu_, so that vector must not change after
      // construction. When an action occurs twice, emplace keeps the first item.
      if (!item.separator) standard_.emplace(item.action, &item);
    }
  }
}

MenuView::Entry MenuModel::entry(Rid rid, const MenuNode& node) const {
  using Type = MenuView::Entry::Type;
  MenuView::Entry e;
  e.rid = rid;
  e.label = node.text;
  e.enabled = node.enabled;
  e.checked = node.checked;
  if (!node.accelerator.empty()) {
    if (auto accel = page_key(node.accelerator)) e.accelerator = *accel;
  }
  switch (node.kind) {
    case Kind::Submenu:
      e.type = Type::Submenu;
      append_entries(node, e.items);
      break;
    case Kind::Check:
      e.type = Type::Check;
      break;
    case Kind::Icon:
      e.icon = node.icon;
      break;
    case Kind::Predefined: {
      const Standard& s = *standard_named(node.predefined);
      e.type = node.predefined == kSeparator ? Type::Separator : Type::Standard;
      e.action = s.action.value_or(MenuAction::About);
      const auto known = s.action ? standard_.find(*s.action) : standard_.end();
      const MenuItem* item = known != standard_.end() ? known->second : nullptr;
      e.label = !node.text.empty() ? node.text
                : item != nullptr  ? item->title
                                   : std::string(s.title);
      if (item != nullptr) e.accelerator = item->accelerator;
      break;
    }
    case Kind::Menu:
    case Kind::Item:
      break;
  }
  return e;
}

// Appends the shown children in menu order. Separators have no action in the table either, so they
// are tested by name first; without that they would be left out too.
void MenuModel::append_entries(const MenuNode& menu, std::vector<MenuView::Entry>& out) const {
  for (const Rid child : menu.items) {
    const auto* node = std::get_if<MenuNode>(resources_.find(child));
    // get_if gives null both for a null pointer and for another kind of object, so ids that lead
    // to no menu node are skipped.
    if (node == nullptr) continue;
    // What this desktop does not offer is left out, as in the default menu.
    if (node->kind == Kind::Predefined && node->predefined != kSeparator &&
        !standard_named(node->predefined)->action) {
      continue;
    }
    out.push_back(entry(child, *node));
  }
}

std::optional<MenuView> MenuModel::view(Rid rid) const {
  const auto* node = std::get_if<MenuNode>(resources_.find(rid));
  if (node == nullptr || !node->holds_items()) return std::nullopt;
  MenuView v;
  v.rid = rid;
  append_entries(*node, v.items);
  return v;
}

// Walks with an explicit stack instead of recursion. Children are pushed in reverse so the first
// is popped first; a submenu's items are thus visited right after the submenu, before its later
// siblings. The starting menu itself is not compared.
std::optional<Rid> MenuModel::find_id(const MenuNode& menu, std::string_view id) const {
  std::vector<Rid> todo(menu.items.rbegin(), menu.items.rend());
  while (!todo.empty()) {
    const Rid at = todo.back();
    todo.pop_back();
    const auto* child = std::get_if<MenuNode>(resources_.find(at));
    if (child == nullptr) continue;
    if (child->id == id) return at;
    todo.insert(todo.end(), child->items.rbegin(), child->items.rend());
  }
  return std::nullopt;
}

veloran::Result<Rid, std::string> MenuModel::make_default(const std::string& owner) {
  std::vector<Rid> made;
  const auto add = [&](MenuNode node) -> veloran::Result<Rid, std::string> {
    auto rid = resources_.add(owner, std::move(node));
    if (rid) {
      made.push_back(*rid);
      // The id is the decimal form of the resource id, 7 becoming "7", so it can be set only once
      // the table has assigned one.
      std::get<MenuNode>(*resources_.find(*rid)).id = std::to_string(*rid);
    }
    return rid;
  };
  // Closes every object created so far, the top menu included, and passes the reason on.
  const auto undo = [&](std::string why) -> veloran::Result<Rid, std::string> {
    for (const Rid rid : made) resources_.close(owner, rid);
    return unexpected(std::move(why));
  };
  MenuNode top;
  top.kind = Kind::Menu;
  const auto menu = add(std::move(top));
  if (!menu) return undo(menu.error());
  for (const Submenu& submenu : default_menu_) {
    MenuNode sub;
    sub.kind = Kind::Submenu;
    sub.text = submenu.title;
    const auto sub_rid = add(std::move(sub));
    if (!sub_rid) return undo(sub_rid.error());
    (void)resources_.insert(*menu, *sub_rid,
                            std::get<MenuNode>(*resources_.find(*menu)).items.size());
    for (const MenuItem& item : submenu.items) {
      MenuNode node;
      node.kind = Kind::Predefined;
      // Each copied item starts as a separator, and the branch below renames it if it stands for
      // an action.
      node.predefined = kSeparator;
      if (!item.separator) {
        node.text = item.title;
        // Rows without an action never match here, since an empty optional does not equal a value.
        const auto* s = std::find_if(std::begin(kStandard), std::end(kStandard),
                                     [&](const Standard& st) { return st.action == item.action; });
        if (s == std::end(kStandard)) continue;  // an action page menus do not offer
        node.predefined = s->name;
      }
      const auto item_rid = add(std::move(node));
      if (!item_rid) return undo(item_rid.error());
      // The current item count is passed as the position, which appends and keeps the default
      // menu's order.
      auto& holder = std::get<MenuNode>(*resources_.find(*sub_rid));
      (void)resources_.insert(*sub_rid, *item_rid, holder.items.size());
    }
  }
  return *menu;
}

veloran::Result<void, std::string> MenuModel::put(const std::string& owner, Rid menu,
                                                  const std::vector<Rid>& items,
                                                  std::size_t position) {
  std::vector<Rid> done;
  for (const Rid item : items) {
    auto node = resources_.get<MenuNode>(owner, item, "a menu item");
    // Counting the items already placed keeps them in sequence: from position 2, three items go to
    // 2, 3 and 4. An item that fails the owner or type check is never inserted, and its error
    // takes the same path as a failed insert.
    auto in = node ? resources_.insert(menu, item, position + done.size())
                   : veloran::Result<void, std::string>(unexpected(node.error()));
    if (!in) {
      // Only items this call inserted are detached; they remain in the table as objects.
      for (const Rid back : done) resources_.detach(back);
      return in;
    }
    done.push_back(item);
  }
  return {};
}

}  // namespace veloran::shell::builtin
