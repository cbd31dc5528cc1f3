/*
 * Gathers a window's label, address and options in a Spec through chained setters; no window
 * exists until build() hands it to the runtime. A title or size not set stays an empty optional.
 */
#include "shell/window.hpp"

#include <utility>

#include "shell/runtime.hpp"

namespace veloran::shell {

WebviewWindowBuilder::WebviewWindowBuilder(App& app, std::string label, WebviewUrl url)
    : app_(app) {
  spec_.label = std::move(label);
  spec_.url = std::move(url);
}

WebviewWindowBuilder& WebviewWindowBuilder::title(std::string title) {
  spec_.title = std::move(title);
  return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::inner_size(double width, double height) {
  spec_.inner_size = LogicalSize{width, height};
  return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::min_inner_size(double width, double height) {
  spec_.min_inner_size = LogicalSize{width, height};
  return *this;
}

WebviewWindowBuilder& WebviewWindowBuilder::initialization_script_for_main_only(
    std::string_view script) {
  spec_.scripts.emplace_back(script);
  return *this;
}

// The spec is passed by const reference, not moved, so the builder still holds it after a failure.
Result<WindowHandle> WebviewWindowBuilder::build() { return app_.runtime().open_window(spec_); }

}  // namespace veloran::shell
