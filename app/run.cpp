#include "app/run.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/setup.hpp"
#include "core/fatal.hpp"
#include "core/thread.hpp"
#include "description/create.hpp"
#include "shell/application.hpp"
#include "shell/platform.hpp"
#include "shell/services.hpp"

namespace veloran::app {
namespace {

constexpr std::string_view kDescriptionThread = "generated description creation";
constexpr std::size_t kDescriptionStack = 8 * 1024 * 1024;

// Creates the description on its own thread. A failure there is reported by that thread, then
// once more here, and ends the process.
Description describe() {
  std::optional<Description> description;
  bool failed = false;
  auto started = run_on_thread(kDescriptionThread, kDescriptionStack, [&] {
    auto created = create_description();
    if (!created) {
      const std::string report =
          "thread '" + std::string(kDescriptionThread) + "' failed: " + created.error() + "\n";
      std::fputs(report.c_str(), stderr);
      failed = true;
      return;
    }
    description = std::move(*created);
  });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error());
  if (failed || !description) {
    std::fputs("creating the generated application description failed\n", stderr);
    std::fflush(stderr);
    std::_Exit(kFatalStatus);
  }
  return std::move(*description);
}

}  // namespace

void run() {
  auto builder = shell::ApplicationBuilder::create_default();
  builder.service(shell::link_opener(true));
  builder.service(shell::notification_service());
  builder.setup(&setup);
  Description description = describe();
  // The platform is the back end this program is linked with (GTK 4 + WebKitGTK on Linux).
  auto app = std::move(builder).build(std::move(description), shell::make_platform());
  if (!app) fatal("error while running Veloran desktop: " + app.error().message);
  app->run();
}

}  // namespace veloran::app
