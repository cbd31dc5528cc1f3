#pragma once
// The order in which the shell's page scripts run at the start of every top-level document.
#include <string>
#include <string_view>
#include <vector>

#include "core/description.hpp"

namespace veloran::shell {

// The name of the channel script (shell/injected/channel.js) in a window's list, where it comes
// first. It is a function expression that takes the back end's transport for the document: a
// back end does not put it into the document as a page script but runs it itself, before
// anything else of the document, handing it the transport as the function's argument.
inline constexpr std::string_view kChannelScriptName = "channel";

struct PageScriptSet {
  std::vector<PageScriptSource> channel;         // the document's channel to the application
  std::vector<PageScriptSource> core;            // the shell's bridge core
  std::vector<PageScriptSource> services;        // the services' own scripts, registration order
  std::vector<PageScriptSource> global_api;      // the page bridge object and its members
  std::vector<PageScriptSource> window_scripts;  // the window's initialization scripts
};

// Flattens the set in the fixed order: channel, core, services, global page API, window scripts.
// The channel comes first so that it exists, and its listeners are the window's first, before
// any other script of the document runs; the bridge core next, so that it takes the channel
// before anything else can. The window's own scripts come last so that they see, and may adjust,
// everything before them.
std::vector<PageScriptSource> ordered_page_scripts(const PageScriptSet& set);

}  // namespace veloran::shell
