#pragma once
// The command bridge on WebKitGTK: calls arrive from the web-process extension as user messages,
// each with the address of the document that sent it; they are checked and dispatched here.
#include <webkit/webkit.h>

#include "shell/gtk/state.hpp"

namespace veloran::shell::gtk {

// Points the context at the web-process extension that gives top-level documents the channel.
void install_bridge_extension(WebKitWebContext* context);

// Handles the calls of one web view; `state` outlives it.
SignalConnection connect_bridge(WebKitWebView* view, Application::State& state);

// The bridge core script for a web view, with this run's key and the labels filled in.
std::string bridge_core_script(const Application::State& state, std::string_view window_label,
                               std::string_view webview_label);

}  // namespace veloran::shell::gtk
