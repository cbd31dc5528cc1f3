#include "shell/window/view_keys.hpp"

#include <string>
namespace veloran::shell {

namespace {

Key primary(std::string name) { return Key{{Modifier::Primary}, std::move(name)}; }
Key primary_shift(std::string name) {
  return Key{{Modifier::Primary, Modifier::Shift}, std::move(name)};
}

}  // namespace

const std::vector<ViewShortcut>& view_shortcuts(Desktop desktop) {
  static const std::vector<ViewShortcut> kLinux = {
      {{{}, "F5"}, ViewCommand::Reload},
      {primary("r"), ViewCommand::Reload},
      {{{Modifier::Shift}, "F5"}, ViewCommand::ReloadBypassingCache},
      {primary_shift("r"), ViewCommand::ReloadBypassingCache},
      // Plus is shifted on most layouts, so Ctrl+= zooms in too, as in browsers.
      {primary("+"), ViewCommand::ZoomIn},
      {primary_shift("+"), ViewCommand::ZoomIn},
      {primary("="), ViewCommand::ZoomIn},
      {primary("Keypad+"), ViewCommand::ZoomIn},
      {primary("-"), ViewCommand::ZoomOut},
      {primary("Keypad-"), ViewCommand::ZoomOut},
      {primary("0"), ViewCommand::ZoomReset},
      {primary("Keypad0"), ViewCommand::ZoomReset},
      {primary("f"), ViewCommand::Find},
      {primary("g"), ViewCommand::FindNext},
      {primary_shift("g"), ViewCommand::FindPrevious},
      {primary("p"), ViewCommand::Print},
      // Alt+Left and Alt+Right are the page's own script's (shell/injected/channel.js): the
      // engine takes an arrow the page leaves alone for scrolling, so it never reaches the window.
      {{{}, "Back"}, ViewCommand::Back},  // the keyboard's own back and forward keys
      {{{}, "Forward"}, ViewCommand::Forward},
  };
  // As Safari and the other Mac browsers have them: Cmd+[ and Cmd+] go back and forward.
  static const std::vector<ViewShortcut> kMacOS = {
      {primary("r"), ViewCommand::Reload},
      {primary_shift("r"), ViewCommand::ReloadBypassingCache},
      {primary("+"), ViewCommand::ZoomIn},
      {primary_shift("+"), ViewCommand::ZoomIn},
      {primary("="), ViewCommand::ZoomIn},
      {primary("-"), ViewCommand::ZoomOut},
      {primary("0"), ViewCommand::ZoomReset},
      {primary("f"), ViewCommand::Find},
      {primary("g"), ViewCommand::FindNext},
      {primary_shift("g"), ViewCommand::FindPrevious},
      {primary("p"), ViewCommand::Print},
      {primary("["), ViewCommand::Back},
      {primary("]"), ViewCommand::Forward},
  };
  return desktop == Desktop::MacOS ? kMacOS : kLinux;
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

std::optional<ViewCommand> mouse_command(MouseButton button) {
  switch (button) {
    case MouseButton::Back:
      return ViewCommand::Back;
    case MouseButton::Forward:
      return ViewCommand::Forward;
    case MouseButton::Other:
      break;
  }
  return std::nullopt;
}

}  // namespace veloran::shell
