#pragma once
// The keys of a desktop web app beside the menu's: reload, zoom, find, print, back and forward,
// as browsers' app windows have them. Like the menu's shortcuts they are the page's first: a key
// the page handles (cancels) is the page's, and only a key it leaves alone acts here.
#include <string>
#include <string_view>
#include <vector>

namespace veloran::shell {

enum class ViewCommand {
  Reload,                // on the offline page: the workspace tried again
  ReloadBypassingCache,  // the same without the cache
  ZoomIn,
  ZoomOut,
  ZoomReset,
  Find,  // opens the find bar
  FindNext,
  FindPrevious,
  Print,
  Back,
  Forward,
};

struct ViewShortcut {
  std::string accelerator;  // toolkit accelerator text, <Primary> for Ctrl
  ViewCommand command;
};

// Every key and the command it gives, in a fixed order; a command may have several keys.
const std::vector<ViewShortcut>& view_shortcuts();

// The name of a command, for actions and logs ("reload", "zoom-in", ...).
std::string_view view_command_name(ViewCommand command);

// The mouse's back and forward buttons, as the toolkit numbers them on Linux (8 and 9); none for
// any other button.
enum class MouseNavigation { None, Back, Forward };
MouseNavigation mouse_navigation(unsigned button);

}  // namespace veloran::shell
