#pragma once
// A service of the window shell: something registered on the application builder that brings
// page scripts and native operations of its own.
#include <string_view>
#include <vector>

#include "core/description.hpp"
#include "shell/error.hpp"

namespace veloran::shell {

class App;

class Service {
 public:
  virtual ~Service() = default;

  // The service name as used in command names ("plugin:" + name + "|" + operation).
  virtual std::string_view name() const = 0;

  // Scripts run at the start of every top-level document, in registration order of the services.
  virtual std::vector<PageScriptSource> page_scripts() const { return {}; }

  // Called once while the application is built, in registration order.
  virtual Result<void> initialize(App& app) {
    (void)app;
    return {};
  }
};

}  // namespace veloran::shell
