#pragma once
// Page menus as the resource table holds them: the kinds of menu objects and the predefined items
// by the page's names, accelerators as plain keys, the display form a back end shows (a
// plain tree), the default menu copied as page objects, and items put into menus all or nothing.
// Reading a call's arguments and answering it is the menu service's (menus.hpp).
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/menu.hpp"

namespace veloran::shell::builtin {

// A page menu as a back end shows it.
struct MenuView {
  struct Entry {
    enum class Type { Item, Check, Separator, Submenu, Standard };
    Type type = Type::Item;
    Rid rid = 0;
    std::string label;  // stored form: a single '&' marks the mnemonic, "&&" is a literal '&'
    bool enabled = true;
    bool checked = false;
    Key accelerator;  // empty for none
    Picture icon;
    MenuAction action = MenuAction::About;  // Standard: the shell's action for it
    std::vector<Entry> items;               // Submenu
  };
  Rid rid = 0;
  std::vector<Entry> items;
};

// A page's accelerator text ("CmdOrCtrl+Shift+S") as a key ({Primary, Shift} "s").
veloran::Result<Key, std::string> page_key(std::string_view text);

// The kind a page names ("Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"), and back.
std::optional<MenuNode::Kind> menu_kind_named(std::string_view name);
const char* menu_kind_text(MenuNode::Kind kind);

// Whether `name` is one of the predefined items ("Separator", "Copy", "Quit", ...).
bool is_predefined(std::string_view name);

// The kinds the user chooses (plain, check and icon items): they take an accelerator, and a
// choice of one goes to the page.
inline bool is_choice(MenuNode::Kind kind) {
  return kind == MenuNode::Kind::Item || kind == MenuNode::Kind::Check ||
         kind == MenuNode::Kind::Icon;
}

class MenuModel {
 public:
  // `default_menu` is the shell's default menu, which `make_default` copies and whose titles and
  // accelerators the predefined items take.
  MenuModel(Resources& resources, std::vector<Submenu> default_menu);
  MenuModel(const MenuModel&) = delete;  // holds pointers into its own default menu
  MenuModel& operator=(const MenuModel&) = delete;

  // The display form of the menu or submenu `rid`; nothing for any other object.
  std::optional<MenuView> view(Rid rid) const;

  // The first object with the page's id `id` below `menu`, depth first, the menu's own items
  // before those of its submenus.
  std::optional<Rid> find_id(const MenuNode& menu, std::string_view id) const;

  // A copy of the default menu as objects of `owner`: the whole menu's id, or why it could not
  // be made (and nothing of it is left).
  veloran::Result<Rid, std::string> make_default(const std::string& owner);

  // Puts the items of `owner` into `menu` from `position` on, in order; on an error none of them.
  veloran::Result<void, std::string> put(const std::string& owner, Rid menu,
                                         const std::vector<Rid>& items, std::size_t position);

 private:
  MenuView::Entry entry(Rid rid, const MenuNode& node) const;
  void append_entries(const MenuNode& menu, std::vector<MenuView::Entry>& out) const;

  Resources& resources_;
  std::vector<Submenu> default_menu_;
  std::map<MenuAction, const MenuItem*> standard_;  // the default menu's item for each action
};

}  // namespace veloran::shell::builtin
