#pragma once
// The window shell's application API: builder, start-up hook and run loop. The toolkit behind it
// lives in a back end of its own (shell/gtk for GTK 4 + WebKitGTK).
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

// Called once, on the main thread, when launching has finished.
using SetupHook = std::function<Result<void>(App&)>;

// The running application as the start-up hook and the services see it: its description, and
// the back end's own part, which only the back end that made it reads (each back end defines
// App::Backend for itself).
class App {
 public:
  struct Backend;

  App(const Description& description, Backend& backend)
      : description_(description), backend_(backend) {}
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const Description& description() const { return description_; }
  Backend& backend() const { return backend_; }

 private:
  const Description& description_;
  Backend& backend_;
};

class Application {
 public:
  struct State;
  explicit Application(std::unique_ptr<State> state);
  Application(Application&&) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

  // Hands the calling (main) thread to the run loop for good; the process ends inside it.
  [[noreturn]] void run();

 private:
  std::unique_ptr<State> state_;
};

class ApplicationBuilder {
 public:
  static ApplicationBuilder create_default();

  ApplicationBuilder& service(std::unique_ptr<Service> service);
  ApplicationBuilder& setup(SetupHook hook);
  ApplicationBuilder& menu(std::vector<Submenu> menu);
  ApplicationBuilder& default_menu(bool enabled);

  // Creates the run time on the calling thread, installs the menu, adds the shell's core services
  // and initialises every service in registration order.
  Result<Application> build(Description description) &&;

 private:
  ApplicationBuilder() = default;

  std::vector<std::unique_ptr<Service>> services_;
  SetupHook setup_ = [](App&) { return Result<void>{}; };
  std::optional<std::vector<Submenu>> menu_;
  bool default_menu_ = true;
};

}  // namespace veloran::shell
