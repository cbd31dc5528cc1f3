#pragma once
// The command bridge on WebKitGTK: calls arrive from the web-process extension as user messages,
// each with the address and token of the document that sent it; they are checked and dispatched
// here. Events go back the same way, to the document that listens for them.
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Points the context at the web-process extension that gives top-level documents the channel;
// fails, naming where it looked, when the extension is not there.
Result<void> install_bridge_extension(WebKitWebContext* context);

// Handles the calls of one web view; `state` outlives it.
SignalConnection connect_bridge(WebKitWebView* view, Application::State& state);

// Carries out `call` as if the document `document` of `view` had sent it through the bridge: the
// same permission check and service, the answer dropped. For what the shell does on a page's
// behalf without a script call (a navigation handed to a service).
void call_for_page(Application::State& state, WebKitWebView* view, const std::string& document,
                   const bridge::Call& call);

// Sends `event` to the document it names, through that document's own channel: the web-process
// side hands it over only while that document is the one the view shows.
void send_event(WebKitWebView* view, const builtin::EventService::Delivery& event);

// The bridge core script for a web view, with this run's key and the labels filled in.
std::string bridge_core_script(const Application::State& state, std::string_view window_label,
                               std::string_view webview_label);

}  // namespace veloran::shell::gtk
