#pragma once
// Why a Linux desktop refuses a submenu role (the application-wide Help and Window menus of
// macOS): its desktops have no menus of the application's beyond the menu bar.
#include <string>
#include <string_view>

namespace veloran::shell::gtk::policy {

// The refusal for `menu` ("Help", "Window"), to follow the name of the page's call.
inline std::string no_submenu_role(std::string_view menu) {
  return "works on macOS only: Linux desktops have no application-wide " + std::string(menu) +
         " menu";
}

}  // namespace veloran::shell::gtk::policy
