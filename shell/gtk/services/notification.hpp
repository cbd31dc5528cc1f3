#pragma once
// Notifications on the Linux desktop: GNotification where that reaches a service GLib alone can
// talk to, else org.freedesktop.Notifications over the session bus.
#include <memory>

#include "shell/gtk/state.hpp"
#include "shell/services/notification.hpp"

namespace veloran::shell::gtk {

// `state` outlives the desktop, which reports to `events` while it lives.
std::unique_ptr<NotificationDesktop> make_notification_desktop(const State& state,
                                                               NotificationEvents& events);

}  // namespace veloran::shell::gtk
