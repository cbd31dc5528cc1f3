/*
 * Builds the address of the hosted page from the build's workspace origin and the description's
 * identifier, parses it, and opens the window labelled "main" on the result.
 */
#include "app/setup.hpp"

#include <string>

#include "app/variant.hpp"
#include "core/fatal.hpp"
#include "core/url/url.hpp"
#include "shell/window.hpp"
#include "veloran/app_scripts.hpp"
#include "veloran/build_config.hpp"

namespace veloran::app {

shell::Result<void> setup(shell::App& app) {
  const Description& description = app.description();
  const std::string& identifier = description.identifier;

  const std::string address = address_for(build::kWorkspaceOrigin, identifier);
  auto url = url::parse(address);
  // An address that does not parse ends the process here, whereas a window that cannot be built
  // (below) goes back to the caller as an error.
  if (!url) fatal("valid app URL: " + std::string(url::error_name(url.error())));

  auto window = shell::WebviewWindowBuilder(app, "main", shell::WebviewUrl::remote(url->href()))
                    .title(description.shown_name())
                    .inner_size(1120.0, 780.0)
                    .min_inner_size(380.0, 560.0)
                    .initialization_script_for_main_only(page::kNotificationBridge)
                    .build();
  if (!window) return unexpected(std::move(window).error());
  return {};
}

}  // namespace veloran::app
