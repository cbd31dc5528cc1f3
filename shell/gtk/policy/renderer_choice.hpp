#pragma once
// Which drawing path the window takes on a Linux machine, and the GTK and WebKitGTK switches that
// select it (render node, NVIDIA driver, GSK renderer). Decided from what the machine really has,
// before the toolkit starts; free of the toolkit itself, and reading the system folders below a
// root folder, so tests can point it at a fixture tree.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloran::shell::gtk::policy {

enum class DisplayKind { x11, wayland };

enum class RenderPath {
  // The toolkit's and the engine's own defaults.
  defaults,
  // GPU present and the NVIDIA proprietary driver loaded: the engine's DMA-BUF renderer off,
  // everything else as by default.
  dmabuf_renderer_off,
  // No usable GPU render node: GTK's cairo renderer, WebKit's shared-memory renderer, no GL
  // probe in GDK, and web views without hardware acceleration.
  software,
};

// The user's environment: the value of a variable, or nothing when it is not set. A variable set
// to the empty string is set.
using Environment = std::function<std::optional<std::string>(std::string_view name)>;

struct RendererInputs {
  std::filesystem::path root = "/";        // where /dev, /proc and /sys are read
  DisplayKind display = DisplayKind::x11;  // both get the same answer today
  int gtk_major = 4;                       // the running GTK, which names the GL-probe switch
  int gtk_minor = 0;
  Environment environment;
};

struct EnvironmentSetting {
  std::string name;
  std::string value;
  bool operator==(const EnvironmentSetting&) const = default;
};

struct RendererChoice {
  // The path this machine calls for; a switch the user set may still change part of it.
  RenderPath path = RenderPath::defaults;
  // The variables to set before the toolkit and the engine start, in order; only ones the user
  // left unset.
  std::vector<EnvironmentSetting> settings;
};

RendererChoice choose_renderer(const RendererInputs& inputs);

// The display GDK is going to open, judged from the environment the way GDK picks its back end:
// the first of GDK_BACKEND's list when it names one, else Wayland when WAYLAND_DISPLAY is set.
DisplayKind display_kind(const Environment& environment);

}  // namespace veloran::shell::gtk::policy
