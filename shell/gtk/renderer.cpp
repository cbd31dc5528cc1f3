/*
 * Passes the toolkit version, display kind and environment to the policy and exports the variables
 * it returns, once per process.
 */
#include "shell/gtk/renderer.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "shell/gtk/policy/renderer_choice.hpp"

namespace veloran::shell::gtk {
namespace {

std::optional<std::string> user_environment(std::string_view name) {
  const char* value = g_getenv(std::string(name).c_str());
  // An unset variable gives nothing while one set to the empty string gives an empty string, so
  // the policy can tell them apart.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool decide() {
  const policy::RendererChoice choice = policy::choose_renderer({
      .root = "/",
      .display = policy::display_kind(user_environment),
      .gtk_major = static_cast<int>(gtk_get_major_version()),
      .gtk_minor = static_cast<int>(gtk_get_minor_version()),
      .environment = user_environment,
  });
  for (const auto& setting : choice.settings) {
    g_setenv(setting.name.c_str(), setting.value.c_str(), FALSE);
  }
  if (choice.path == policy::RenderPath::dmabuf_renderer_off) {
    g_info("NVIDIA driver loaded: WebKit's DMA-BUF renderer %s",
           choice.settings.empty() ? "left to the user's settings" : "off");
  }
  // The dmabuf_renderer_off path also counts as hardware: just the software path answers false.
  return choice.path != policy::RenderPath::software;
}

}  // namespace

bool hardware_rendering() {
  static const bool hardware = decide();
  return hardware;
}

}  // namespace veloran::shell::gtk
