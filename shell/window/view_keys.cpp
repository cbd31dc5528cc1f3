#include "shell/window/view_keys.hpp"

namespace veloran::shell {

const std::vector<ViewShortcut>& view_shortcuts() {
  static const std::vector<ViewShortcut> kShortcuts = {
      {"F5", ViewCommand::Reload},
      {"<Primary>r", ViewCommand::Reload},
      {"<Shift>F5", ViewCommand::ReloadBypassingCache},
      {"<Primary><Shift>r", ViewCommand::ReloadBypassingCache},
      // Plus is shifted on most layouts, so Ctrl+= zooms in too, as in browsers.
      {"<Primary>plus", ViewCommand::ZoomIn},
      {"<Primary><Shift>plus", ViewCommand::ZoomIn},
      {"<Primary>equal", ViewCommand::ZoomIn},
      {"<Primary>KP_Add", ViewCommand::ZoomIn},
      {"<Primary>minus", ViewCommand::ZoomOut},
      {"<Primary>KP_Subtract", ViewCommand::ZoomOut},
      {"<Primary>0", ViewCommand::ZoomReset},
      {"<Primary>KP_0", ViewCommand::ZoomReset},
      {"<Primary>f", ViewCommand::Find},
      {"<Primary>g", ViewCommand::FindNext},
      {"<Primary><Shift>g", ViewCommand::FindPrevious},
      {"<Primary>p", ViewCommand::Print},
      // Alt+Left and Alt+Right are the page's own script's (shell/injected/channel.js): the
      // engine takes an arrow the page leaves alone for scrolling, so it never reaches the window.
      {"Back", ViewCommand::Back},  // the keyboard's own back and forward keys
      {"Forward", ViewCommand::Forward},
  };
  return kShortcuts;
}

std::string_view view_command_name(ViewCommand command) {
  switch (command) {
    case ViewCommand::Reload:
      return "reload";
    case ViewCommand::ReloadBypassingCache:
      return "reload-bypassing-cache";
    case ViewCommand::ZoomIn:
      return "zoom-in";
    case ViewCommand::ZoomOut:
      return "zoom-out";
    case ViewCommand::ZoomReset:
      return "zoom-reset";
    case ViewCommand::Find:
      return "find";
    case ViewCommand::FindNext:
      return "find-next";
    case ViewCommand::FindPrevious:
      return "find-previous";
    case ViewCommand::Print:
      return "print";
    case ViewCommand::Back:
      return "back";
    case ViewCommand::Forward:
      return "forward";
  }
  return "";
}

MouseNavigation mouse_navigation(unsigned button) {
  if (button == 8) return MouseNavigation::Back;
  if (button == 9) return MouseNavigation::Forward;
  return MouseNavigation::None;
}

}  // namespace veloran::shell
