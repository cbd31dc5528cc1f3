/*
 * Picks the route by the order of its checks: a sandbox decides outright, then a missing desktop
 * entry, and last whether the service has an owner.
 */
#include "shell/gtk/policy/notification_route.hpp"

namespace veloran::shell::gtk::policy {

NotificationRoute notification_route(const NotificationSession& session) {
  if (session.sandboxed) return NotificationRoute::gnotification;
  if (!session.entry_installed) return NotificationRoute::freedesktop;
  if (!session.gtk_service) return NotificationRoute::undecided;
  return *session.gtk_service ? NotificationRoute::gnotification : NotificationRoute::freedesktop;
}

}  // namespace veloran::shell::gtk::policy
