#pragma once
// A service of the window shell: something registered on the application builder that brings
// page scripts and native operations of its own.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/description.hpp"
#include "core/permissions/permissions.hpp"
#include "shell/error.hpp"

namespace veloran::shell {

class App;

// One admitted call of an operation of a service.
struct Invocation {
  std::string command;    // as the page sent it
  std::string operation;  // the part after "plugin:<service>|"
  nlohmann::json args;    // an object
  permissions::CallerOrigin origin;
  std::string window_label;
  std::string webview_label;
  std::string document_token;  // of the calling document; empty for the shell's own calls
  std::vector<permissions::Entry> entries;  // the permission entries that admitted the call
};

// The answer to a call: a value, or an error text for the page. Called exactly once.
using Answer = veloran::Result<nlohmann::json, std::string>;
using Reply = std::function<void(Answer)>;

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

  // Carries out one call. Returns false, without replying, for an operation it does not know.
  virtual bool handle(const Invocation& call, Reply reply) {
    (void)call;
    (void)reply;
    return false;
  }
};

}  // namespace veloran::shell
