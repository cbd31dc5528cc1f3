#pragma once
// The web data of the application: one persistent network session for all its web views.
#include <webkit/webkit.h>

#include <string_view>

#include "shell/gtk/gobject.hpp"

namespace veloran::shell::gtk {

// A persistent session whose folders are named after `identifier`, so a renamed or installed
// binary keeps the user's cookies and storage. Cookies are stored too (the engine only keeps them
// in memory unless told otherwise). refuse_downloads (download_notice.hpp) ends its downloads.
GObjectPtr<WebKitNetworkSession> create_network_session(std::string_view identifier);

// Whether `certificate` is the one extra certificate a test build trusts (never in a release
// build). The engine reports the errors it found with such a certificate though it takes it, so
// what shows the connection's security asks this as well.
bool is_test_certificate(GTlsCertificate* certificate);

}  // namespace veloran::shell::gtk
