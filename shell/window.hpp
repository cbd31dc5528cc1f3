#pragma once
// Building a window with a web view in it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/application.hpp"
#include "shell/error.hpp"

namespace veloran::shell {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct WebviewUrl {
  std::string address;  // an absolute address

  static WebviewUrl remote(std::string address) { return {std::move(address)}; }
};

struct WindowHandle {
  std::string label;
};

class WebviewWindowBuilder {
 public:
  WebviewWindowBuilder(App& app, std::string label, WebviewUrl url);

  WebviewWindowBuilder& title(std::string title);
  WebviewWindowBuilder& inner_size(double width, double height);
  WebviewWindowBuilder& min_inner_size(double width, double height);
  // A script run at the start of every document of the top-level frame, after the shell's own.
  WebviewWindowBuilder& initialization_script_for_main_only(std::string_view script);

  // Creates the window and its web view (same label). Fails when the label is taken.
  Result<WindowHandle> build();

  struct Spec {
    std::string label;
    WebviewUrl url;
    std::optional<std::string> title;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::vector<std::string> scripts;
  };

 private:
  App& app_;
  Spec spec_;
};

}  // namespace veloran::shell
