#include "shell/gtk/policy/renderer_choice.hpp"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace veloran::shell::gtk::policy {
namespace {

namespace fs = std::filesystem;

// A render node the user may open: /dev/dri/renderD*. Virtual machines, Xvfb and some remote
// sessions have none.
bool has_render_node(const fs::path& root) {
  std::error_code ec;
  for (fs::directory_iterator it(root / "dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD") &&
        ::access(it->path().c_str(), R_OK | W_OK) == 0) {
      return true;
    }
  }
  return false;
}

// The NVIDIA proprietary kernel driver, by any of its three traces: its line in /proc/modules,
// /sys/module/nvidia, or /proc/driver/nvidia. Any one is enough, since containers and sandboxes
// often hide some of them. The open-source nouveau driver and the old nvidiafb are other modules.
bool nvidia_driver_loaded(const fs::path& root) {
  std::error_code ec;
  if (fs::exists(root / "sys/module/nvidia", ec) || fs::exists(root / "proc/driver/nvidia", ec)) {
    return true;
  }
  std::ifstream modules(root / "proc/modules");
  std::string line;
  while (std::getline(modules, line)) {
    if (line.starts_with("nvidia ")) return true;
  }
  return false;
}

// The engine's switches for its DMA-BUF renderer. A user who set any of them has chosen how that
// renderer runs (WEBKIT_DISABLE_DMABUF_RENDERER would override the other three).
constexpr std::string_view kDmabufSwitches[] = {
    "WEBKIT_DISABLE_DMABUF_RENDERER",
    "WEBKIT_FORCE_DMABUF_RENDERER",
    "WEBKIT_DMABUF_RENDERER_FORCE_SHM",
    "WEBKIT_DMABUF_RENDERER_DISABLE_GBM",
};

class Settings {
 public:
  explicit Settings(const Environment& environment) : environment_(environment) {}

  bool user_set(std::string_view name) const { return environment_(name).has_value(); }

  void unless_user_set(std::string_view name, std::string_view value) {
    if (!user_set(name)) settings_.push_back({std::string(name), std::string(value)});
  }

  std::vector<EnvironmentSetting> take() { return std::move(settings_); }

 private:
  const Environment& environment_;
  std::vector<EnvironmentSetting> settings_;
};

}  // namespace

RendererChoice choose_renderer(const RendererInputs& in) {
  Settings settings(in.environment);

  // Without a render node, WebKitGTK's DMA-BUF renderer can leave the window blank, and GTK's GL
  // renderer over software GL costs more than a core for seconds after every load. Remove once
  // the engine falls back by itself on such machines.
  if (!has_render_node(in.root)) {
    settings.unless_user_set("GSK_RENDERER", "cairo");
    settings.unless_user_set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    // GDK probes GLX and EGL when it opens the display, to pick a visual for GL drawing. With the
    // cairo renderer nothing in the UI uses GL, and over software GL that probe alone costs some
    // 100 ms of start-up. GTK 4.16 calls the switch GDK_DISABLE=gl, earlier versions
    // GDK_DEBUG=gl-disable.
    if (in.gtk_major > 4 || (in.gtk_major == 4 && in.gtk_minor >= 16)) {
      settings.unless_user_set("GDK_DISABLE", "gl");
    } else {
      settings.unless_user_set("GDK_DEBUG", "gl-disable");
    }
    return {RenderPath::software, settings.take()};
  }

  // Workaround: the engine's DMA-BUF renderer on the NVIDIA proprietary driver.
  //
  // The failure: WebKitGTK's DMA-BUF renderer, the default since 2.42, has the web process
  // allocate its frame buffers through GBM. On the NVIDIA proprietary driver that allocation
  // fails, on X11 and on Wayland alike; the web process logs
  //     Failed to create GBM buffer of size WxH: Invalid argument
  // and the window stays blank or black while the page itself is alive (it loads, runs its
  // scripts, answers the bridge). Reported for WebKitGTK 2.42 onwards; Debian 12 ships 2.50.6,
  // which still has that allocation, that message and the switch below.
  //
  // The fix: WEBKIT_DISABLE_DMABUF_RENDERER=1 before the first web view, which takes the engine
  // off the GBM buffers. GTK keeps its own GPU renderer. The price is the engine's compositing:
  // 2.50.6 then starts no compositor thread in the web process, the same as with
  // WEBKIT_DISABLE_COMPOSITING_MODE=1, and paints pages on the CPU into shared memory. With
  // hybrid graphics the module is loaded while another GPU may draw the desktop; there the
  // switch only costs speed.
  //
  // When it can go: the engine reads WEBKIT_DISABLE_DMABUF_RENDERER=0 as "keep the DMA-BUF
  // renderer", and a value the user set wins here. Start the application with it on the NVIDIA
  // driver and the engine version the supported distributions ship: when the window draws and
  // the log has no "Failed to create GBM buffer" line, on X11 and on Wayland, remove this branch
  // and its rows in the unit test.
  if (nvidia_driver_loaded(in.root)) {
    const bool chosen_by_user = std::ranges::any_of(
        kDmabufSwitches, [&](std::string_view name) { return settings.user_set(name); });
    if (!chosen_by_user) settings.unless_user_set("WEBKIT_DISABLE_DMABUF_RENDERER", "1");
    return {RenderPath::dmabuf_renderer_off, settings.take()};
  }

  return {RenderPath::defaults, {}};
}

DisplayKind display_kind(const Environment& environment) {
  if (const auto backend = environment("GDK_BACKEND")) {
    const std::string_view first = std::string_view(*backend).substr(0, backend->find(','));
    if (first == "x11") return DisplayKind::x11;
    if (first == "wayland") return DisplayKind::wayland;
  }
  return environment("WAYLAND_DISPLAY") ? DisplayKind::wayland : DisplayKind::x11;
}

}  // namespace veloran::shell::gtk::policy
