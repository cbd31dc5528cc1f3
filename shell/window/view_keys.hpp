#pragma once
// The keys of a desktop web app beside the menu's: reload, zoom, find, print, back and forward,
// as browsers' app windows have them. Like the menu's shortcuts they are the page's first: a key
// the page handles (cancels) is the page's, and only a key it leaves alone acts here.
#include <optional>
#include <string_view>
#include <vector>

#include "shell/keys.hpp"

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
  Key accelerator;
  ViewCommand command;
};

// Every key of `desktop` and the command it gives, in a fixed order; a command may have several
// keys. Linux has the keys of its browsers (F5, Ctrl+R, Ctrl+F, ...), macOS those of its own
// (Cmd+R, Cmd+F, Cmd+[ and Cmd+] for back and forward, ...).
const std::vector<ViewShortcut>& view_shortcuts(Desktop desktop);

// The name of a command, for actions and logs ("reload", "zoom-in", ...).
std::string_view view_command_name(ViewCommand command);

// The command of the mouse's back and forward buttons; none for any other button.
std::optional<ViewCommand> mouse_command(MouseButton button);

}  // namespace veloran::shell
