#pragma once
// Which way a notification leaves the application on a Linux desktop. GNotification reaches the
// desktop portal in a sandbox and GNOME's own service (org.gtk.Notifications, which takes only
// applications with an installed desktop entry); everywhere else GLib would talk to
// org.freedesktop.Notifications itself, with the body as is whatever the server makes of it, so
// the application does that directly and gets the text right.
#include <optional>

namespace veloran::shell::gtk::policy {

enum class NotificationRoute {
  gnotification,
  freedesktop,
  undecided,  // whether org.gtk.Notifications has an owner is not known yet
};

struct NotificationSession {
  bool sandboxed = false;           // GLib sends through the portal
  bool entry_installed = false;     // a desktop entry for the identifier, found as the desktop does
  std::optional<bool> gtk_service;  // org.gtk.Notifications has an owner
};

NotificationRoute notification_route(const NotificationSession& session);

}  // namespace veloran::shell::gtk::policy
