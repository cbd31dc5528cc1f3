#include "shell/application.hpp"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "shell/platform.hpp"
#include "shell/runtime.hpp"
#include "veloran/build_config.hpp"

namespace veloran::shell {

Application::Application(std::unique_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}
Application::Application(Application&&) noexcept = default;
Application& Application::operator=(Application&&) noexcept = default;
Application::~Application() = default;

void Application::run() {
  const int status = runtime_->run();
  // The final exit notice: windows are gone, services are dropped in reverse order.
  runtime_->stop();
  std::fflush(stdout);
  std::exit(status);
}

ApplicationBuilder ApplicationBuilder::create_default() { return ApplicationBuilder(); }

ApplicationBuilder& ApplicationBuilder::service(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<Application> ApplicationBuilder::build(Description description,
                                              std::unique_ptr<Platform> platform) && {
  Runtime::Options options;
  options.services = std::move(services_);
  options.setup = std::move(setup_);
  options.trace = build::kTestBuild;
  auto runtime =
      std::make_unique<Runtime>(std::move(description), std::move(options), std::move(platform));
  if (auto started = runtime->start(); !started) return unexpected(std::move(started).error());
  return Application(std::move(runtime));
}

}  // namespace veloran::shell
