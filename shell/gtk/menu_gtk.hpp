#pragma once
// Shows the shell's menu model as the GtkApplication's menu bar, with its actions.
#include <gtk/gtk.h>

#include <vector>

#include "core/description.hpp"
#include "shell/menu.hpp"

namespace veloran::shell::gtk {

// What Linux desktops offer: no Services menu and no hiding of other applications; full screen
// is F11, the desktops' own convention.
DesktopMenuTraits linux_menu_traits();

// Adds the actions and accelerators and sets the menu bar. `description` must outlive `app`.
void install_menu(GtkApplication* app, const std::vector<Submenu>& menu,
                  const Description& description);

// The key under which a window keeps its web view, for the Edit actions.
inline constexpr const char* kWebviewKey = "veloran-webview";

}  // namespace veloran::shell::gtk
