/*
 * Connects the two offered services to the running application. Each factory gives its service a
 * callable, and the runtime's authority and platform are looked up only when that callable runs in
 * the service's initialize, not at registration.
 */
#include "shell/services.hpp"

#include "shell/runtime.hpp"
#include "shell/services/notification.hpp"
#include "shell/services/opener.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

std::unique_ptr<Service> link_opener(bool intercept_links) {
  return std::make_unique<OpenerService>(intercept_links, [](App& app) {
    return OpenerService::Parts{&app.runtime().authority(), app.runtime().platform().launcher()};
  });
}

std::unique_ptr<Service> notification_service() {
  return std::make_unique<NotificationService>(
      [](App& app, NotificationEvents& events) {
        return app.runtime().platform().notification_desktop(events);
      },
      build::kTestBuild);
}

}  // namespace veloran::shell
