#pragma once
// The print dialog on WebKitGTK, as the runtime's print gate (shell/window/print_gate.hpp) admits
// it: for a document's print() (the view's `print` signal) and for the window's Print command.
//
// The engine does not say which document's print() asks for the dialog. The web-process
// extension does: every document's print() tells it, just before the engine asks and again once
// the call is over, which document calls (webprocess/bridge_extension.cpp). Both reach this
// side in the order the page's one thread sent them, so a request inside such a call is that
// document's; one the extension did not announce (a page that got around its print(), one the
// engine makes later by itself) counts as nobody's and opens nothing.
#include <webkit/webkit.h>

#include <vector>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// The extension's word on a document of `view`: it is in its print() (`inside`), or out of it.
void print_call(WebKitWebView* view, bool inside, bool main_frame, const char* origin);

// Judges every print request of `view`; `state` outlives it.
std::vector<SignalConnection> connect_print(WebKitWebView* view, State& state);

// The window's Print command: the dialog for the page, unless one is open.
void print_page(State& state, GtkWindow* window, WebKitWebView* view);

}  // namespace veloran::shell::gtk
