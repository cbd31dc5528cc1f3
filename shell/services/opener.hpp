#pragma once
// The link opener: which addresses and items a page may hand to the desktop, checked against the
// opener scope of the permission list, and the texts the page gets back. The desktop only
// launches the default handler and asks the file manager to show an item (`Launcher`).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/permissions/permissions.hpp"
#include "core/result.hpp"
#include "shell/service.hpp"
#include "shell/services/opener_scope.hpp"

namespace veloran::shell {

// What only the desktop can do for the link opener. Each call ends with exactly one `done`, with
// nothing or the desktop's reason for failing.
class Launcher {
 public:
  using Done = std::function<void(veloran::Result<void, std::string>)>;
  virtual ~Launcher() = default;
  // Hands `address` (checked, in its parsed form) to the desktop's default handler for it.
  virtual void open(std::string address, Done done) = 0;
  // Has the file manager show the item at `path` (absolute, existing) in its folder.
  virtual void reveal(std::string path, Done done) = 0;
};

class OpenerService final : public Service {
 public:
  // What the opener works with: the permission list (its own scope and those of the entries
  // that admitted a call), which must outlive the service, and the desktop's launcher.
  struct Parts {
    const permissions::Authority* authority = nullptr;
    std::unique_ptr<Launcher> launcher;
  };
  using FindParts = std::function<Parts(App&)>;

  // With `intercept_links`, the opener's page rule also sends link clicks meant for a new tab
  // here. The parts are given now, or found by `find` when the application is built.
  OpenerService(bool intercept_links, Parts parts);
  OpenerService(bool intercept_links, FindParts find);

  std::string_view name() const override { return "opener"; }
  std::vector<PageScriptSource> page_scripts() const override;
  Result<void> initialize(App& app) override;
  bool handle(const Invocation& call, Reply reply) override;

 private:
  void use(Parts parts);
  void open_url(const Invocation& call, Reply reply);
  void reveal(const Invocation& call, Reply reply);

  bool intercept_links_;
  FindParts find_;
  const permissions::Authority* authority_ = nullptr;
  std::unique_ptr<Launcher> launcher_;
  std::unique_ptr<OpenerScope> scope_;
};

}  // namespace veloran::shell
