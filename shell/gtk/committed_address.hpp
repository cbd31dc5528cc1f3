#pragma once
// The address of the document a web view shows, as of its last committed load. Decisions that go
// by the page (camera and microphone, the local origin's CORS answer) read this and never the
// view's current address, which already names the target of a pending navigation.
#include <webkit/webkit.h>

#include <string>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// Keeps the address up to date for the life of `view`.
SignalConnection track_committed_address(WebKitWebView* view);

// Empty until the first document is committed.
std::string committed_address(WebKitWebView* view);

}  // namespace veloran::shell::gtk
