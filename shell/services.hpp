#pragma once
// The services the window shell offers applications to register.
#include <memory>

#include "shell/service.hpp"

namespace veloran::shell {

// Opens web, mail and phone addresses with the desktop's default handler, within the opener
// scope of the permission list. With `intercept_links`, its page rule also sends link clicks
// meant for a new tab there.
std::unique_ptr<Service> link_opener(bool intercept_links);

// Native desktop notifications, attributed to the application's identifier.
std::unique_ptr<Service> notification_service();

}  // namespace veloran::shell
