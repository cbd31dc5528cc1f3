#pragma once
// The shell's page scripts and pages, embedded into the executable at build time.
#include <string_view>

namespace veloran::shell::scripts {

extern const std::string_view kBridgeCore;          // shell/scripts/bridge-core.js
extern const std::string_view kLinkRule;            // shell/scripts/link-rule.js
extern const std::string_view kNotificationScript;  // shell/scripts/notification.js
extern const std::string_view kOfflinePage;         // shell/pages/offline.html

}  // namespace veloran::shell::scripts
