#pragma once
// Shows the shell's menu model as the GtkApplication's menu bar, with its actions, and routes its
// keyboard shortcuts through each window after the page.
#include <gtk/gtk.h>

#include <vector>

#include "shell/gtk/state.hpp"
#include "shell/menu.hpp"

namespace veloran::shell::gtk {

// What Linux desktops offer: the Linux row of menu_traits.
DesktopMenuTraits linux_menu_traits();

// Adds the actions of the state's menu and sets the menu bar, which shows each item's
// accelerator. The actions hold `state`, which outlives the application.
void install_menu(State& state);

// Gives `window` the menu's keyboard shortcuts: page first, the item's action after (see
// MenuShortcut). The application has no accelerators of its own, since those would act on a key
// before the page sees it.
void add_menu_shortcuts(GtkWindow* window, const std::vector<Submenu>& menu);

// The name of the application action (in the "app." group) that carries out `action`.
const char* action_name(MenuAction action);

// The key under which a window keeps the menu bar a page gave it, while it has one.
inline constexpr const char* kWindowMenuBarKey = "veloran-page-menu-bar";

// Shows the menu bar `window` is to show now (window_menu_bar): called when it goes into or out
// of full screen, and when it gets or loses a menu bar of its own.
void show_menu_bar(GtkWindow* window);

// An empty menu shows as desktops show one: its title greyed out, and nothing opens. Marks the
// entries of every menu bar in `widget` (a window) whose menu has no items; called whenever a
// menu bar there is made or gets another model.
void disable_empty_menus(GtkWidget* widget);

// The key under which a window keeps its web view, for the Edit actions.
inline constexpr const char* kWebviewKey = "veloran-webview";

}  // namespace veloran::shell::gtk
