// Which way a notification leaves the application on a Linux desktop.
#include <gtest/gtest.h>

#include "shell/gtk/policy/notification_route.hpp"

namespace veloran {
namespace {

// GNotification only where it reaches a service the application cannot talk to itself: the
// portal, and GNOME's own service, which takes installed applications only. A GNOME-less session
// gets the freedesktop way even for an installed application, so that the body is escaped.
TEST(NotificationRoute, GNotificationOnlyWhereItReachesMore) {
  using R = shell::gtk::policy::NotificationRoute;
  const struct {
    bool sandboxed, installed;
    std::optional<bool> gtk_service;
    R route;
  } cases[] = {
      {false, false, std::nullopt, R::freedesktop}, {false, false, true, R::freedesktop},
      {false, true, std::nullopt, R::undecided},    {false, true, true, R::gnotification},
      {false, true, false, R::freedesktop},         {true, false, std::nullopt, R::gnotification},
      {true, true, false, R::gnotification},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::gtk::policy::notification_route({c.sandboxed, c.installed, c.gtk_service}),
              c.route)
        << c.sandboxed << c.installed << c.gtk_service.value_or(false);
  }
}

}  // namespace
}  // namespace veloran
