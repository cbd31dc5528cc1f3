#pragma once
// The menu service as far as it does not depend on the toolkit: page menus, submenus and items
// kept in the resource table, what a back end shows of them (a plain tree in display form), and
// the choices the user makes, which go back to the page as events. The back end pops menus up
// and puts them in menu bars.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/builtin/builtin.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/menu.hpp"

namespace veloran::shell::builtin {

// The event the page's listeners get when the user chooses one of its items.
inline constexpr const char* kMenuEvent = "veloran:menu";

// A page menu as a back end shows it.
struct MenuView {
  struct Entry {
    enum class Type { Item, Check, Separator, Submenu, Standard };
    Type type = Type::Item;
    Rid rid = 0;
    std::string label;  // '_' marks the mnemonic
    bool enabled = true;
    bool checked = false;
    std::string accelerator;  // toolkit form ("<Primary>s"), empty for none
    Picture icon;
    MenuAction action = MenuAction::About;  // Standard: the shell's action for it
    std::vector<Entry> items;               // Submenu
  };
  Rid rid = 0;
  std::vector<Entry> items;
};

// A page's accelerator text ("CmdOrCtrl+Shift+S") in the toolkit's form ("<Primary><Shift>s").
veloran::Result<std::string, std::string> toolkit_accelerator(std::string_view text);

// What only the toolkit can do with a page menu.
class MenuDesktop {
 public:
  struct Point {
    double x = 0;
    double y = 0;
  };
  virtual ~MenuDesktop() = default;
  // Pops `menu` up over the web view of `window_label`: at `at` (points from the web view's top
  // left corner) or, without it, at the pointer.
  virtual veloran::Result<void, std::string> popup(const std::string& window_label,
                                                   const MenuView& menu,
                                                   std::optional<Point> at) = 0;
  virtual void close_popup() = 0;
  // The menu bar of the windows without one of their own: `menu`, or the default one.
  virtual void set_app_menu(const MenuView* menu) = 0;
  // The menu bar of one window: `menu`, or back to the application's.
  virtual veloran::Result<void, std::string> set_window_menu(const std::string& window_label,
                                                             const MenuView* menu) = 0;
};

class MenuService final : public Service {
 public:
  // `default_menu` is the shell's default menu, which `create_default` copies and whose titles
  // and accelerators the standard items take.
  MenuService(Resources& resources, EventService& events, std::unique_ptr<MenuDesktop> desktop,
              std::vector<Submenu> default_menu);
  std::string_view name() const override { return "menu"; }
  bool handle(const Invocation& call, Reply reply) override;

  // The user chose the item `rid` in a popup, a menu bar or a tray menu.
  void activate(Rid rid);

  // The display form of the menu or submenu `rid`.
  std::optional<MenuView> view(Rid rid) const;

  // Called after any change of a page menu, for those who show them elsewhere (tray icons).
  void on_change(std::function<void()> listener) { listeners_.push_back(std::move(listener)); }

 private:
  Answer create(const Invocation& call);
  Answer create_default(const Invocation& call);
  Answer change_items(const Invocation& call, Rid rid, MenuNode& node);
  Answer item_query(const Invocation& call, Rid rid, MenuNode& node);
  Answer show(const Invocation& call, Rid rid, const MenuNode& node);
  MenuView::Entry entry(Rid rid, const MenuNode& node) const;
  void append_entries(const MenuNode& menu, std::vector<MenuView::Entry>& out) const;
  nlohmann::json describe(Rid rid) const;
  void changed();
  void dropped(Rid rid);

  Resources& resources_;
  EventService& events_;
  std::unique_ptr<MenuDesktop> desktop_;
  std::vector<Submenu> default_menu_;
  std::map<MenuAction, const MenuItem*> standard_;  // the default menu's item for each action
  std::optional<Rid> app_menu_;
  std::map<std::string, Rid, std::less<>> window_menus_;
  std::optional<Rid> popup_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace veloran::shell::builtin
