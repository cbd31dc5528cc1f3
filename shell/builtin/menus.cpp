#include "shell/builtin/menus.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "shell/builtin/args.hpp"

namespace veloran::shell::builtin {
namespace {

using Kind = MenuNode::Kind;

struct KindName {
  Kind kind;
  const char* name;
};
constexpr KindName kKinds[] = {
    {Kind::Menu, "Menu"},   {Kind::Submenu, "Submenu"}, {Kind::Item, "MenuItem"},
    {Kind::Check, "Check"}, {Kind::Icon, "Icon"},       {Kind::Predefined, "Predefined"},
};

const char* kind_text(Kind kind) {
  for (const auto& k : kKinds) {
    if (k.kind == kind) return k.name;
  }
  return "MenuItem";
}

// The predefined items by the page's names for them.
struct Standard {
  const char* name;
  std::optional<MenuAction> action;  // none: not offered on this desktop, left out when shown
  const char* title;                 // when the default menu has no such item
};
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

const Standard* standard_named(std::string_view name) {
  for (const auto& s : kStandard) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

constexpr std::string_view kSeparator = "Separator";

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> key_name(std::string_view key) {
  if (key.size() == 1) {
    const auto c = static_cast<unsigned char>(key[0]);
    if (std::isalnum(c)) return std::string(1, static_cast<char>(std::tolower(c)));
    static const std::pair<char, const char*> punctuation[] = {
        {',', "comma"},       {'.', "period"},      {'/', "slash"},        {';', "semicolon"},
        {'\'', "apostrophe"}, {'[', "bracketleft"}, {']', "bracketright"}, {'\\', "backslash"},
        {'`', "grave"},       {'=', "equal"},       {'-', "minus"},
    };
    for (const auto& [p, name] : punctuation) {
      if (key[0] == p) return std::string(name);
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
      {"enter", "Return"},
      {"return", "Return"},
      {"escape", "Escape"},
      {"esc", "Escape"},
      {"tab", "Tab"},
      {"space", "space"},
      {"backspace", "BackSpace"},
      {"delete", "Delete"},
      {"del", "Delete"},
      {"insert", "Insert"},
      {"home", "Home"},
      {"end", "End"},
      {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"},
      {"up", "Up"},
      {"arrowup", "Up"},
      {"down", "Down"},
      {"arrowdown", "Down"},
      {"left", "Left"},
      {"arrowleft", "Left"},
      {"right", "Right"},
      {"arrowright", "Right"},
      {"plus", "plus"},
      {"minus", "minus"},
  };
  for (const auto& [name, keysym] : named) {
    if (k == name) return std::string(keysym);
  }
  return std::nullopt;
}

Answer fail(std::string text) { return unexpected(std::move(text)); }

args::Got<std::optional<std::string>> short_text(const nlohmann::json& a, const char* name) {
  return args::maybe_short_text(a, name, kMaxText);
}

// The list of object ids in `items`.
args::Got<std::vector<Rid>> rid_list(const nlohmann::json& a) {
  const auto it = a.find("items");
  if (it == a.end() || it->is_null()) return std::vector<Rid>();
  if (!it->is_array()) return unexpected(args::must_be("items", "a list of object ids"));
  std::vector<Rid> out;
  for (const auto& v : *it) {
    const auto rid = read_rid(nlohmann::json{{"items", v}}, "items");
    if (!rid) return unexpected(args::must_be("items", "a list of object ids"));
    out.push_back(*rid);
  }
  return out;
}

// Which of the calls on one menu object `op` is: 1 its items, 2 one item's state, 3 showing it;
// 0 none of them.
int target_group(const std::string& op) {
  for (const char* o : {"append", "prepend", "insert", "remove", "remove_at", "items"}) {
    if (op == o) return 1;
  }
  for (const char* o : {"get", "text", "set_text", "is_enabled", "set_enabled", "is_checked",
                        "set_checked", "set_accelerator", "set_icon"}) {
    if (op == o) return 2;
  }
  for (const char* o : {"popup", "set_as_app_menu", "set_as_window_menu"}) {
    if (op == o) return 3;
  }
  return 0;
}

}  // namespace

veloran::Result<std::string, std::string> toolkit_accelerator(std::string_view text) {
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
  std::string out;
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    const std::string m = lower(pieces[i]);
    if (m == "cmdorctrl" || m == "commandorcontrol") {
      out += "<Primary>";
    } else if (m == "ctrl" || m == "control") {
      out += "<Control>";
    } else if (m == "shift") {
      out += "<Shift>";
    } else if (m == "alt" || m == "option") {
      out += "<Alt>";
    } else if (m == "cmd" || m == "command" || m == "super" || m == "meta") {
      out += "<Super>";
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
  return out + *key;
}

MenuService::MenuService(Resources& resources, EventService& events,
                         std::unique_ptr<MenuDesktop> desktop, std::vector<Submenu> default_menu)
    : resources_(resources),
      events_(events),
      desktop_(std::move(desktop)),
      default_menu_(std::move(default_menu)) {
  for (const Submenu& submenu : default_menu_) {
    for (const MenuItem& item : submenu.items) {
      if (!item.separator) standard_.emplace(item.action, &item);
    }
  }
  resources_.on_drop([this](Rid rid, const std::string&, const Object& object) {
    if (std::holds_alternative<MenuNode>(object)) dropped(rid);
  });
}

void MenuService::dropped(Rid rid) {
  if (popup_ == rid) {
    popup_.reset();
    desktop_->close_popup();
  }
  if (app_menu_ == rid) {
    app_menu_.reset();
    desktop_->set_app_menu(nullptr);
  }
  for (auto it = window_menus_.begin(); it != window_menus_.end();) {
    if (it->second == rid) {
      (void)desktop_->set_window_menu(it->first, nullptr);
      it = window_menus_.erase(it);
    } else {
      ++it;
    }
  }
  changed();
}

void MenuService::changed() {
  if (app_menu_) {
    if (const auto v = view(*app_menu_)) desktop_->set_app_menu(&*v);
  }
  for (auto it = window_menus_.begin(); it != window_menus_.end();) {
    const auto v = view(it->second);
    if (v && desktop_->set_window_menu(it->first, &*v)) {
      ++it;
    } else {
      it = window_menus_.erase(it);  // the window is gone
    }
  }
  for (const auto& listener : listeners_) listener();
}

MenuView::Entry MenuService::entry(Rid rid, const MenuNode& node) const {
  using Type = MenuView::Entry::Type;
  MenuView::Entry e;
  e.rid = rid;
  e.label = underscore_mnemonic(node.text);
  e.enabled = node.enabled;
  e.checked = node.checked;
  if (!node.accelerator.empty()) {
    if (auto accel = toolkit_accelerator(node.accelerator)) e.accelerator = *accel;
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
      e.label = underscore_mnemonic(!node.text.empty() ? node.text
                                    : item != nullptr  ? item->title
                                                       : std::string(s.title));
      if (item != nullptr) e.accelerator = item->accelerator;
      break;
    }
    case Kind::Menu:
    case Kind::Item:
      break;
  }
  return e;
}

void MenuService::append_entries(const MenuNode& menu, std::vector<MenuView::Entry>& out) const {
  for (const Rid child : menu.items) {
    const auto* node = std::get_if<MenuNode>(resources_.find(child));
    if (node == nullptr) continue;
    // What this desktop does not offer is left out, as in the default menu.
    if (node->kind == Kind::Predefined && node->predefined != kSeparator &&
        !standard_named(node->predefined)->action) {
      continue;
    }
    out.push_back(entry(child, *node));
  }
}

std::optional<MenuView> MenuService::view(Rid rid) const {
  const auto* node = std::get_if<MenuNode>(resources_.find(rid));
  if (node == nullptr || !node->holds_items()) return std::nullopt;
  MenuView v;
  v.rid = rid;
  append_entries(*node, v.items);
  return v;
}

nlohmann::json MenuService::describe(Rid rid) const {
  const auto* node = std::get_if<MenuNode>(resources_.find(rid));
  if (node == nullptr) return nullptr;
  return {{"rid", rid}, {"id", node->id}, {"kind", kind_text(node->kind)}};
}

void MenuService::activate(Rid rid) {
  auto* node = std::get_if<MenuNode>(resources_.find(rid));
  const std::string* owner = resources_.owner(rid);
  if (node == nullptr || owner == nullptr || !node->enabled) return;
  if (node->kind != Kind::Item && node->kind != Kind::Check && node->kind != Kind::Icon) return;
  nlohmann::json payload = {{"id", node->id}, {"rid", rid}};
  if (node->kind == Kind::Check) {
    node->checked = !node->checked;
    payload["checked"] = node->checked;
  }
  const std::string label = *owner;
  events_.raise(label, kMenuEvent, payload);
  if (payload.contains("checked")) changed();
}

Answer MenuService::create(const Invocation& call) {
  const auto kind_arg = args::text(call.args, "kind");
  if (!kind_arg) return fail(kind_arg.error());
  std::optional<Kind> kind;
  for (const auto& k : kKinds) {
    if (*kind_arg == k.name) kind = k.kind;
  }
  if (!kind) {
    return fail("unknown menu kind `" + *kind_arg +
                "`: use Menu, Submenu, MenuItem, Check, Icon or Predefined");
  }
  const auto options_it = call.args.find("options");
  const nlohmann::json options = options_it != call.args.end() && options_it->is_object()
                                     ? *options_it
                                     : nlohmann::json::object();
  if (options_it != call.args.end() && !options_it->is_null() && !options_it->is_object()) {
    return fail(args::must_be("options", "an object"));
  }
  MenuNode node;
  node.kind = *kind;
  const auto id = short_text(options, "id");
  if (!id) return fail(id.error());
  const auto text = short_text(options, "text");
  if (!text) return fail(text.error());
  node.text = text->value_or("");
  const auto enabled = args::maybe_boolean(options, "enabled");
  if (!enabled) return fail(enabled.error());
  node.enabled = enabled->value_or(true);
  if (*kind == Kind::Item || *kind == Kind::Check || *kind == Kind::Icon) {
    const auto accel = short_text(options, "accelerator");
    if (!accel) return fail(accel.error());
    if (*accel && !(*accel)->empty()) {
      if (auto ok = toolkit_accelerator(**accel); !ok) return fail(ok.error());
      node.accelerator = **accel;
    }
  }
  if (*kind == Kind::Check) {
    const auto checked = args::maybe_boolean(options, "checked");
    if (!checked) return fail(checked.error());
    node.checked = checked->value_or(false);
  }
  if (*kind == Kind::Icon && options.contains("icon") && !options["icon"].is_null()) {
    const auto image = read_rid(options, "icon");
    if (!image) return fail(image.error());
    const auto picture = resources_.get<Picture>(call.webview_label, *image, "an image");
    if (!picture) return fail(picture.error());
    node.icon = **picture;
  }
  if (*kind == Kind::Predefined) {
    const auto item = args::text(options, "item");
    if (!item) return fail(item.error());
    if (standard_named(*item) == nullptr) return fail("unknown predefined item `" + *item + "`");
    node.predefined = *item;
  }
  auto items = rid_list(options);
  if (!items) return fail(items.error());
  if (!node.holds_items() && !items->empty()) {
    return fail(std::string("only menus and submenus hold items"));
  }
  const auto rid = resources_.add(call.webview_label, std::move(node));
  if (!rid) return fail(rid.error());
  auto& made = std::get<MenuNode>(*resources_.find(*rid));
  made.id = id->value_or(std::to_string(*rid));
  for (std::size_t i = 0; i < items->size(); ++i) {
    auto added = resources_.get<MenuNode>(call.webview_label, (*items)[i], "a menu item");
    auto put = added ? resources_.insert(*rid, (*items)[i], i)
                     : veloran::Result<void, std::string>(unexpected(added.error()));
    if (!put) {
      resources_.close(call.webview_label, *rid);  // lets the items go again
      return fail(put.error());
    }
  }
  return describe(*rid);
}

Answer MenuService::create_default(const Invocation& call) {
  std::vector<Rid> made;
  const auto add = [&](MenuNode node) -> veloran::Result<Rid, std::string> {
    auto rid = resources_.add(call.webview_label, std::move(node));
    if (rid) {
      made.push_back(*rid);
      std::get<MenuNode>(*resources_.find(*rid)).id = std::to_string(*rid);
    }
    return rid;
  };
  const auto undo = [&](std::string why) {
    for (const Rid rid : made) resources_.close(call.webview_label, rid);
    return fail(std::move(why));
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
      node.predefined = kSeparator;
      if (!item.separator) {
        node.text = item.title;
        const auto* s = std::find_if(std::begin(kStandard), std::end(kStandard),
                                     [&](const Standard& st) { return st.action == item.action; });
        if (s == std::end(kStandard)) continue;  // an action page menus do not offer
        node.predefined = s->name;
      }
      const auto item_rid = add(std::move(node));
      if (!item_rid) return undo(item_rid.error());
      auto& holder = std::get<MenuNode>(*resources_.find(*sub_rid));
      (void)resources_.insert(*sub_rid, *item_rid, holder.items.size());
    }
  }
  return describe(*menu);
}

Answer MenuService::change_items(const Invocation& call, Rid rid, MenuNode& node) {
  const std::string& op = call.operation;
  const std::string& owner = call.webview_label;
  if (!node.holds_items()) return fail("object " + std::to_string(rid) + " holds no items");
  const std::size_t length = node.items.size();
  if (op == "items") {
    nlohmann::json list = nlohmann::json::array();
    for (const Rid item : node.items) list.push_back(describe(item));
    return list;
  }
  if (op == "remove_at") {
    const auto position = args::integer(call.args, "position");
    if (!position) return fail(position.error());
    if (*position < 0 || static_cast<std::size_t>(*position) >= length) {
      return fail("menu " + std::to_string(rid) + " has no item at position " +
                  std::to_string(*position) + " (" + std::to_string(length) + " items)");
    }
    const Rid item = node.items[static_cast<std::size_t>(*position)];
    resources_.detach(item);
    changed();
    return describe(item);
  }
  if (op == "remove") {
    const auto item = read_rid(call.args, "item");
    if (!item) return fail(item.error());
    if (std::find(node.items.begin(), node.items.end(), *item) == node.items.end()) {
      return fail("item " + std::to_string(*item) + " is not in menu " + std::to_string(rid));
    }
    resources_.detach(*item);
    changed();
    return nlohmann::json(nullptr);
  }
  // append, prepend, insert
  auto items = rid_list(call.args);
  if (!items) return fail(items.error());
  if (items->empty()) return fail(args::must_be("items", "a list of object ids"));
  std::size_t at = op == "append" ? length : 0;
  if (op == "insert") {
    const auto position = args::integer(call.args, "position");
    if (!position) return fail(position.error());
    if (*position < 0 || static_cast<std::size_t>(*position) > length) {
      return fail("position " + std::to_string(*position) + " is past the end of menu " +
                  std::to_string(rid) + " (" + std::to_string(length) + " items)");
    }
    at = static_cast<std::size_t>(*position);
  }
  std::vector<Rid> put;
  for (const Rid item : *items) {
    auto node = resources_.get<MenuNode>(owner, item, "a menu item");
    auto done = node ? resources_.insert(rid, item, at + put.size())
                     : veloran::Result<void, std::string>(unexpected(node.error()));
    if (!done) {
      for (const Rid back : put) resources_.detach(back);  // all or nothing
      return fail(done.error());
    }
    put.push_back(item);
  }
  changed();
  return nlohmann::json(nullptr);
}

Answer MenuService::item_query(const Invocation& call, Rid rid, MenuNode& node) {
  const std::string& op = call.operation;
  const std::string name = "object " + std::to_string(rid);
  if (op == "get") {
    const auto id = args::text(call.args, "id");
    if (!id) return fail(id.error());
    if (!node.holds_items()) return fail(name + " holds no items");
    // Depth first, the menu's own items before those of its submenus.
    std::vector<Rid> todo(node.items.rbegin(), node.items.rend());
    while (!todo.empty()) {
      const Rid at = todo.back();
      todo.pop_back();
      const auto* child = std::get_if<MenuNode>(resources_.find(at));
      if (child == nullptr) continue;
      if (child->id == *id) return describe(at);
      todo.insert(todo.end(), child->items.rbegin(), child->items.rend());
    }
    return nlohmann::json(nullptr);
  }
  if (node.kind == Kind::Menu)
    return fail(name + " is a whole menu: `" + op + "` is for its items");
  if (op == "text") return nlohmann::json(node.text);
  if (op == "is_enabled") return nlohmann::json(node.enabled);
  if (op == "set_text" || op == "set_enabled") {
    if (op == "set_text") {
      const auto text = short_text(call.args, "text");
      if (!text) return fail(text.error());
      if (!*text) return fail(args::missing("text"));
      node.text = **text;
    } else {
      const auto enabled = args::boolean(call.args, "enabled");
      if (!enabled) return fail(enabled.error());
      node.enabled = *enabled;
    }
    changed();
    return nlohmann::json(nullptr);
  }
  if (op == "is_checked" || op == "set_checked") {
    if (node.kind != Kind::Check) return fail(name + " is not a check item");
    if (op == "is_checked") return nlohmann::json(node.checked);
    const auto checked = args::boolean(call.args, "checked");
    if (!checked) return fail(checked.error());
    node.checked = *checked;
  } else if (op == "set_accelerator") {
    if (node.kind != Kind::Item && node.kind != Kind::Check && node.kind != Kind::Icon) {
      return fail(name + " takes no accelerator");
    }
    const auto accel = short_text(call.args, "accelerator");
    if (!accel) return fail(accel.error());
    if (*accel && !(*accel)->empty()) {
      if (auto ok = toolkit_accelerator(**accel); !ok) return fail(ok.error());
    }
    node.accelerator = accel->value_or("");
  } else {  // set_icon
    if (node.kind != Kind::Icon) return fail(name + " is not an icon item");
    Picture icon;
    if (call.args.contains("icon") && !call.args["icon"].is_null()) {
      const auto image = read_rid(call.args, "icon");
      if (!image) return fail(image.error());
      const auto picture = resources_.get<Picture>(call.webview_label, *image, "an image");
      if (!picture) return fail(picture.error());
      icon = **picture;
    }
    node.icon = std::move(icon);
  }
  changed();
  return nlohmann::json(nullptr);
}

Answer MenuService::show(const Invocation& call, Rid rid, const MenuNode& node) {
  const std::string& op = call.operation;
  if (op == "popup") {
    if (!node.holds_items()) return fail("object " + std::to_string(rid) + " holds no items");
    std::optional<MenuDesktop::Point> at;
    if (const auto it = call.args.find("at"); it != call.args.end() && !it->is_null()) {
      const bool point = it->is_object() && it->contains("x") && it->contains("y") &&
                         (*it)["x"].is_number() && (*it)["y"].is_number();
      if (!point) return fail(args::must_be("at", "a position {x, y} in points"));
      at = MenuDesktop::Point{(*it)["x"].get<double>(), (*it)["y"].get<double>()};
    }
    auto shown = desktop_->popup(call.window_label, *view(rid), at);
    if (!shown) return fail(shown.error());
    popup_ = rid;
    return nlohmann::json(nullptr);
  }
  if (node.kind != Kind::Menu) {
    return fail("object " + std::to_string(rid) +
                " is a menu item: only a whole menu makes a menu bar");
  }
  const auto v = view(rid);
  if (op == "set_as_app_menu") {
    app_menu_ = rid;
    desktop_->set_app_menu(&*v);
  } else {
    auto set = desktop_->set_window_menu(call.window_label, &*v);
    if (!set) return fail(set.error());
    window_menus_[call.window_label] = rid;
  }
  return nlohmann::json(nullptr);
}

bool MenuService::handle(const Invocation& call, Reply reply) {
  const std::string& op = call.operation;
  Answer answer = nlohmann::json(nullptr);
  if (op == "new") {
    answer = create(call);
  } else if (op == "create_default") {
    answer = create_default(call);
  } else if (const int group = target_group(op)) {
    // The call acts on one menu object of the caller's, named by `rid`.
    const auto rid = read_rid(call.args);
    const auto node =
        rid ? resources_.get<MenuNode>(call.webview_label, *rid, "a menu or menu item")
            : veloran::Result<MenuNode*, std::string>(unexpected(rid.error()));
    if (!node) {
      answer = fail(node.error());
    } else if (group == 1) {
      answer = change_items(call, *rid, **node);
    } else if (group == 2) {
      answer = item_query(call, *rid, **node);
    } else {
      answer = show(call, *rid, **node);
    }
  } else if (op == "set_as_help_menu_for_nsapp" || op == "set_as_windows_menu_for_nsapp") {
    answer = fail(op + " works on macOS only: Linux desktops have no application-wide " +
                  (op == "set_as_help_menu_for_nsapp" ? "Help" : "Window") + " menu");
  } else {
    return false;
  }
  reply(std::move(answer));
  return true;
}

}  // namespace veloran::shell::builtin
