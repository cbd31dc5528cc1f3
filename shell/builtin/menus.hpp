#pragma once
// The menu service as far as it does not depend on the toolkit: the page's calls on its menus,
// submenus and items (menu_model.hpp holds what they are and how a back end is shown them), each
// operation from one table, and the choices the user makes, which go back to the page as events.
// The back end pops menus up and puts them in menu bars.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/builtin/builtin.hpp"
#include "shell/builtin/menu_model.hpp"
#include "shell/builtin/resources.hpp"
#include "shell/menu.hpp"

namespace veloran::shell::builtin {

// The event the page's listeners get when the user chooses one of its items.
inline constexpr const char* kMenuEvent = "veloran:menu";

// The roles a submenu takes in an application's menus on desktops that have them (macOS: the
// Help menu, which gets the search field, and the Window menu, which lists the windows).
enum class SubmenuRole { Help, Window };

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
  // Gives `submenu` the role `role`, or says why this desktop has no such menu (the page's call
  // is named before that text). It is asked before the call's arguments are checked, so a desktop
  // without the role refuses whatever the call names: `submenu` is null when the call named
  // none of the page's menus, and a desktop with the role then does nothing.
  virtual veloran::Result<void, std::string> set_submenu_role(const MenuView* submenu,
                                                              SubmenuRole role) = 0;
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
  // One operation: reads the call's arguments, acts, and gives the page its answer.
  using Operation = std::function<Answer(MenuService&, const Invocation&)>;
  // One operation on a menu object of the caller's, named by the argument `rid`, which must be
  // of the kind `Target` says (its error texts otherwise).
  using OnObject = std::function<Answer(MenuService&, const Invocation&, Rid, MenuNode&)>;
  enum class Target {
    Any,
    HoldsItems,  // a menu or submenu
    Item,        // anything but a whole menu
    WholeMenu,
  };
  static Operation on(Target target, OnObject act);
  static const std::map<std::string, Operation, std::less<>>& operations();

  Answer create(const Invocation& call);
  Answer put_items(const Invocation& call, Rid rid, const MenuNode& node);
  Answer set_menu_bar(const Invocation& call, Rid rid);
  Answer set_submenu_role(const Invocation& call, SubmenuRole role);
  nlohmann::json describe(Rid rid) const;
  void changed();
  void dropped(Rid rid);

  Resources& resources_;
  EventService& events_;
  std::unique_ptr<MenuDesktop> desktop_;
  MenuModel model_;
  std::optional<Rid> app_menu_;
  std::map<std::string, Rid, std::less<>> window_menus_;
  std::optional<Rid> popup_;
  std::vector<std::function<void()>> listeners_;
};

}  // namespace veloran::shell::builtin
