#pragma once
// The command bridge on WebKitGTK: calls arrive from the web-process extension as user messages,
// each with the address and token of the document that sent it, and go to the runtime. Events go
// back the same way, to the document that listens for them.
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Points the context at the web-process extension that gives top-level documents the channel;
// fails, naming where it looked, when the extension is not there.
Result<void> install_bridge_extension(WebKitWebContext* context);

// Handles the calls of one web view; `state` outlives it.
SignalConnection connect_bridge(WebKitWebView* view, State& state);

// Sends `event` to the document whose token it names, through that document's own channel: the
// web-process side hands it over only while that document is the one the view shows.
void send_event(WebKitWebView* view, const builtin::EventService::Delivery& event);

}  // namespace veloran::shell::gtk
