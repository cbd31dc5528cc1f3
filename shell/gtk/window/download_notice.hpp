#pragma once
// The notice a window shows below its page when the page's download was refused: the portable
// text (shell/window/download_notice.hpp), "Open in Browser" for a web address, and a close button.
#include <webkit/webkit.h>

#include <string_view>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Shows, in the window of the web view that started `download`, that it was refused; a notice
// already there is replaced. `state` outlives the windows.
void show_refused_download(State& state, WebKitDownload* download, std::string_view suggested_name);

}  // namespace veloran::shell::gtk
