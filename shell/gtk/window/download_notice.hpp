#pragma once
// Downloads on WebKitGTK: every one is refused (the shell saves no files), and the window that
// started it shows a notice below its page: the portable text and what it offers
// (shell/window/download_notice.hpp), "Open in Browser" for a web address, and a close button.
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Refuses every download of `session`, each with its notice. `state` outlives the session's use.
void refuse_downloads(State& state, WebKitNetworkSession* session);

}  // namespace veloran::shell::gtk
