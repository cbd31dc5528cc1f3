#pragma once
// The window and webview services as far as they do not depend on the toolkit: the queries pages
// may make about windows, web views and monitors, their JSON shapes and error texts. A back end
// tells the facts as plain values and carries out the two actions (maximize, developer tools).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/service.hpp"

namespace veloran::shell::builtin {

// Physical pixels.
struct PixelSize {
  double width = 0;
  double height = 0;
};
struct PixelPosition {
  double x = 0;
  double y = 0;
};

// An area of the screen in the desktop's logical pixels.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct Monitor {
  std::optional<std::string> name;  // the desktop's own name for it, when it has one
  ScreenArea geometry;
  ScreenArea work_area;  // where windows go: the geometry less panels and docks
  int scale_factor = 1;
};

// One window as the page may see it, with the web view it holds.
struct WindowFacts {
  std::string title;
  bool closable = true;
  bool decorated = true;
  bool enabled = true;
  bool focused = false;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool resizable = true;
  bool visible = true;
  double scale_factor = 1;
  PixelSize outer_size;         // the whole window
  PixelSize view_size;          // its web view, which is the window's inner size too
  PixelPosition view_position;  // of the web view in the window, from its top left corner
};

enum class Theme { Light, Dark };

// What only the desktop knows of windows and monitors. A window's web view has the window's
// label. Everything but `labels` is asked only of a window `labels` names.
class WindowDesktop {
 public:
  enum class Part { View, Window };

  virtual ~WindowDesktop() = default;
  virtual std::vector<std::string> labels() const = 0;
  virtual WindowFacts facts(const std::string& label) const = 0;
  // Where the window's web view or the whole window is on the screen, physical pixels; nothing
  // where the desktop does not tell applications.
  virtual std::optional<PixelPosition> screen_position(const std::string& label,
                                                       Part part) const = 0;
  // The monitors of the window's display, the primary one first.
  virtual std::vector<Monitor> monitors(const std::string& label) const = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& label) const = 0;
  // The pointer on the screen, physical pixels; nothing where the desktop does not tell it.
  virtual std::optional<PixelPosition> cursor_position(const std::string& label) const = 0;
  virtual Theme theme() const = 0;
  virtual void set_maximized(const std::string& label, bool maximized) = 0;
  // Opens the web view's developer tools, or closes them when open; false, doing nothing, where
  // they are off.
  virtual bool toggle_devtools(const std::string& label) = 0;
};

// The JSON of the answers.
nlohmann::json size_json(PixelSize size);
nlohmann::json position_json(PixelPosition position);
nlohmann::json monitor_json(const Monitor& monitor);

// The monitor that holds the point (`x`, `y`: physical pixels), when one does.
std::optional<Monitor> monitor_at(const std::vector<Monitor>& monitors, double x, double y);

// Queries of a window: the caller's unless the arguments name one (`label`).
class WindowService final : public Service {
 public:
  explicit WindowService(std::unique_ptr<WindowDesktop> desktop) : desktop_(std::move(desktop)) {}
  std::string_view name() const override { return "window"; }
  bool handle(const Invocation& call, Reply reply) override;

 private:
  std::unique_ptr<WindowDesktop> desktop_;
};

// Queries of a web view: the caller's unless the arguments name one (`label`).
class WebviewService final : public Service {
 public:
  explicit WebviewService(std::unique_ptr<WindowDesktop> desktop) : desktop_(std::move(desktop)) {}
  std::string_view name() const override { return "webview"; }
  bool handle(const Invocation& call, Reply reply) override;

 private:
  std::unique_ptr<WindowDesktop> desktop_;
};

}  // namespace veloran::shell::builtin
