#pragma once
// The window shell's application API: builder, start-up hook and run loop. The runtime behind it
// (shell/runtime.hpp) runs on a back end of its own (shell/gtk for GTK 4 + WebKitGTK).
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/description.hpp"
#include "shell/error.hpp"
#include "shell/menu.hpp"
#include "shell/service.hpp"

namespace veloran::shell {

class App;
class Platform;
class Runtime;

// Called once, on the main thread, when launching has finished.
using SetupHook = std::function<Result<void>(App&)>;

// The running application as the start-up hook and the services see it.
class App {
 public:
  explicit App(Runtime& runtime) : runtime_(runtime) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Description& description() const;
  Runtime& runtime() const { return runtime_; }

 private:
  Runtime& runtime_;
};

class Application {
 public:
  explicit Application(std::unique_ptr<Runtime> runtime);
  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

  // Hands the calling (main) thread to the run loop for good; the process ends inside it.
  [[noreturn]] void run();

 private:
  std::unique_ptr<Runtime> runtime_;
};

class ApplicationBuilder {
 public:
  static ApplicationBuilder create_default();

  ApplicationBuilder& service(std::unique_ptr<Service> service);
  ApplicationBuilder& setup(SetupHook hook);

  // Creates the runtime on the calling thread on `platform`, installs the default menu, adds the
  // shell's own services and initialises every service in registration order.
  Result<Application> build(Description description, std::unique_ptr<Platform> platform) &&;

 private:
  ApplicationBuilder() = default;

  std::vector<std::unique_ptr<Service>> services_;
  SetupHook setup_ = [](App&) { return Result<void>{}; };
};

}  // namespace veloran::shell
