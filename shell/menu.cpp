/*
 * Builds the default menu as plain values and derives shortcuts and displayed titles from menu
 * data. The traits of a desktop decide which optional items default_menu adds and which key
 * toggles full screen; menu_shortcuts then flattens submenus into one list, where position settles
 * who gets a shared key. No state is kept between calls, so each result depends on the arguments
 * alone.
 */
#include "shell/menu.hpp"

#include <algorithm>

namespace veloran::shell {
namespace {

MenuItem item(std::string title, Key accel, MenuAction action) {
  return MenuItem{false, std::move(title), std::move(accel), action};
}

// The action is only a filler here, so code that walks the items must test `separator` before it
// looks at the action.
MenuItem separator() { return MenuItem{true, {}, {}, MenuAction::About}; }

// Cmd or Ctrl with `name`.
Key primary(std::string name) { return Key{{Modifier::Primary}, std::move(name)}; }

}  // namespace

std::vector<Submenu> default_menu(std::string_view app_name, std::string_view os_app_name,
                                  const DesktopMenuTraits& traits) {
  const std::string name(os_app_name);
  std::vector<Submenu> menus;

  Submenu app{std::string(app_name), {}};
  app.items.push_back(item("About " + name, {}, MenuAction::About));
  app.items.push_back(separator());
  // Services brings its own separator, so leaving it out does not put two separators in a row.
  if (traits.services_menu) {
    app.items.push_back(item("Services", {}, MenuAction::Services));
    app.items.push_back(separator());
  }
  app.items.push_back(item("Hide " + name, primary("h"), MenuAction::Hide));
  if (traits.hide_others) {
    app.items.push_back(
        item("Hide Others", Key{{Modifier::Primary, Modifier::Alt}, "h"}, MenuAction::HideOthers));
  }
  app.items.push_back(separator());
  app.items.push_back(item("Quit " + name, primary("q"), MenuAction::Quit));
  menus.push_back(std::move(app));

  // Close Window is listed again under Window with the same key. This one comes first, so
  // menu_shortcuts takes the key from here.
  menus.push_back({"File", {item("C&lose Window", primary("w"), MenuAction::CloseWindow)}});

  menus.push_back(
      {"Edit",
       {item("Undo", primary("z"), MenuAction::Undo),
        item("Redo", Key{{Modifier::Primary, Modifier::Shift}, "z"}, MenuAction::Redo), separator(),
        item("Cu&t", primary("x"), MenuAction::Cut), item("&Copy", primary("c"), MenuAction::Copy),
        item("&Paste", primary("v"), MenuAction::Paste),
        item("Select &All", primary("a"), MenuAction::SelectAll)}});

  // The only key in this menu that varies by desktop beyond the meaning of Primary, hence taken
  // from the traits.
  menus.push_back(
      {"View",
       {item("Toggle Full Screen", traits.fullscreen_accelerator, MenuAction::ToggleFullscreen)}});

  menus.push_back(
      {"Window",
       {item("&Minimize", primary("m"), MenuAction::Minimize), item("Zoom", {}, MenuAction::Zoom),
        separator(), item("C&lose Window", primary("w"), MenuAction::CloseWindow)}});

  // Help stays in the list without items, so code that walks the menus has to cope with an empty
  // one.
  menus.push_back({"Help", {}});
  return menus;
}

DesktopMenuTraits menu_traits(Desktop desktop) {
  DesktopMenuTraits traits;
  switch (desktop) {
    // The two optional items keep their default of false; only the full screen key has to be
    // replaced.
    case Desktop::Linux:
      traits.fullscreen_accelerator = Key{{}, "F11"};
      break;
    case Desktop::MacOS:
      traits.services_menu = true;
      traits.hide_others = true;
      traits.fullscreen_accelerator = Key{{Modifier::Primary, Modifier::Control}, "f"};
      break;
  }
  return traits;
}

WindowMenuBar window_menu_bar(bool fullscreen, bool has_own_bar) {
  // Full screen is tested first, so it hides a window's own bar too.
  if (fullscreen) return WindowMenuBar::None;
  return has_own_bar ? WindowMenuBar::Own : WindowMenuBar::Application;
}

std::vector<MenuShortcut> menu_shortcuts(const std::vector<Submenu>& menu) {
  std::vector<MenuShortcut> shortcuts;
  for (const Submenu& submenu : menu) {
    for (const MenuItem& item : submenu.items) {
      if (item.separator || item.accelerator.empty()) continue;
      // Keys are equal only if both name and modifiers match: Primary+Z for Undo and
      // Primary+Shift+Z for Redo both stay, while the second Primary+W is dropped.
      const bool taken = std::any_of(shortcuts.begin(), shortcuts.end(), [&](const auto& s) {
        return s.accelerator == item.accelerator;
      });
      if (taken) continue;
      // Marks the two actions that may run without the page's answer; the rest have to wait for
      // it.
      const bool way_out =
          item.action == MenuAction::Quit || item.action == MenuAction::CloseWindow;
      shortcuts.push_back({item.accelerator, item.action, way_out});
    }
  }
  return shortcuts;
}

// Reads left to right, taking ampersands in pairs: "C&lose Window" gives "Close Window", "A && B"
// gives "A & B", and a lone '&' at the end disappears.
std::string display_title(std::string_view stored) {
  std::string out;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '&') {
      if (i + 1 < stored.size() && stored[i + 1] == '&') {
        out.push_back('&');
        // Steps over the second '&' of a pair so that it cannot start another: "&&&x" gives "&x".
        ++i;
      }
      continue;
    }
    out.push_back(stored[i]);
  }
  return out;
}

}  // namespace veloran::shell
