#pragma once
// The shell's default application menu as plain data, independent of the toolkit that shows it.
#include <string>
#include <string_view>
#include <vector>

#include "shell/keys.hpp"

namespace veloran::shell {

// The standard actions a default menu item can trigger; the back end maps each onto its desktop.
enum class MenuAction {
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  ToggleFullscreen,
  Minimize,
  Zoom,
};

struct MenuItem {
  bool separator = false;
  std::string title;  // stored title; a single '&' marks the mnemonic, "&&" is a literal '&'
  Key accelerator;    // empty for none
  MenuAction action = MenuAction::About;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

// What the desktop offers beyond the common actions.
struct DesktopMenuTraits {
  bool services_menu = false;  // a system Services submenu
  bool hide_others = false;    // hiding every other application
  Key fullscreen_accelerator = {{Modifier::Primary, Modifier::Control}, "f"};
};

// Each desktop's row: Linux has neither a Services menu nor hiding of other applications, and
// full screen is F11 there, the desktops' own convention; macOS has both, and Cmd+Ctrl+F.
DesktopMenuTraits menu_traits(Desktop desktop);

// The default menu: application menu (titled `app_name`), File, Edit, View, Window, Help (empty).
// `os_app_name` is the name the system reports for the running application, already trimmed.
std::vector<Submenu> default_menu(std::string_view app_name, std::string_view os_app_name,
                                  const DesktopMenuTraits& traits);

// The menu bar a window shows: the application's, or the one a page gave that window; none in
// full screen, where the page has the whole screen, as in browsers' app windows.
enum class WindowMenuBar { None, Application, Own };
WindowMenuBar window_menu_bar(bool fullscreen, bool has_own_bar);

// A menu item's keyboard shortcut. Every key goes to the page first, and the item acts only on a
// key the page did not cancel. The ways out of the window (Quit, Close Window) act at once, without
// asking, while the page cannot answer (busy, or its web process gone), so that no page can keep
// the user in the window.
struct MenuShortcut {
  Key accelerator;  // as in MenuItem
  MenuAction action = MenuAction::About;
  bool acts_for_silent_page = false;
};

// The shortcuts of `menu` in menu order, one per accelerator: the first item that names an
// accelerator has it. Items without an accelerator have no shortcut.
std::vector<MenuShortcut> menu_shortcuts(const std::vector<Submenu>& menu);

// Title as displayed: every single '&' removed, "&&" shown as one '&'.
std::string display_title(std::string_view stored);

}  // namespace veloran::shell
