/*
 * Checks how the renderer is chosen from device nodes, driver traces, GTK version and user
 * variables, without reading the machine's own. Each case builds a temporary folder tree and a
 * lookup function over a map, hands both to `choose_renderer`, and compares the path taken and the
 * variables to set. A variable the user has set is left out of the expected settings, even when
 * its value is empty. The last test needs no tree, as `display_kind` works from the environment
 * alone.
 */
#include "shell/gtk/policy/renderer_choice.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace veloran::shell::gtk::policy {
namespace {

namespace fs = std::filesystem;

// A folder standing in for the system's root, with the entries a case names, removed at the end.
// Names ending in '/' are folders, others empty files; `modules` becomes proc/modules.
class FixtureRoot {
 public:
  // Entries must be relative paths: joining an absolute one with `/` would discard `path_` and
  // create the entry in the real file system. Failure is thrown because a fatal gtest assertion
  // cannot be used in a constructor.
  FixtureRoot(const std::vector<std::string>& entries, const char* modules) {
    std::string folder = testing::TempDir() + "/renderer-XXXXXX";
    // `mkdtemp` overwrites the six X characters in place, so `folder` has to be a writable string
    // and is copied to `path_` only afterwards.
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = folder;
    for (const auto& entry : entries) {
      const fs::path at = path_ / entry;
      // `sys/module/nvidia/` becomes a folder, while `dev/dri/card0` becomes the folder `dev/dri`
      // with an empty file `card0` in it.
      if (entry.ends_with('/')) {
        fs::create_directories(at);
      } else {
        fs::create_directories(at.parent_path());
        // The temporary stream creates the file and closes it again at the end of the statement.
        std::ofstream{at};
      }
    }
    // A null `modules` leaves `proc/modules` absent, which is a different case from an empty list.
    // `proc` may exist already through `proc/driver/nvidia/gpus/`; `create_directories` accepts
    // that.
    if (modules != nullptr) {
      fs::create_directories(path_ / "proc");
      std::ofstream(path_ / "proc/modules") << modules;
    }
  }
  // The object owns its folder. A copy would delete the same folder when destroyed, while the
  // other still used it.
  FixtureRoot(const FixtureRoot&) = delete;
  FixtureRoot& operator=(const FixtureRoot&) = delete;
  // The overload with an error code reports failure without a filesystem exception, which must not
  // leave a destructor. A folder that cannot be removed is left behind silently.
  ~FixtureRoot() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }

  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The map is captured by value because callers pass temporaries, which are gone before the
// returned function is used. An unset name gives `nullopt` and a name set to nothing gives an
// empty string, a difference several cases depend on.
Environment environment_of(const std::map<std::string, std::string>& variables) {
  return [variables](std::string_view name) -> std::optional<std::string> {
    // This map's `find` takes a `std::string` key, and a `string_view` does not convert to one
    // implicitly.
    const auto it = variables.find(std::string(name));
    if (it == variables.end()) return std::nullopt;
    return it->second;
  };
}

// In the fixture this is an ordinary empty file, so the cases can vary its presence and
// permissions but not how a real device behaves.
constexpr const char* kRenderNode = "dev/dri/renderD128";
constexpr const char* kCardOnly = "dev/dri/card0";
constexpr const char* kSysModule = "sys/module/nvidia/";
constexpr const char* kProcDriver = "proc/driver/nvidia/gpus/";

// Lines as the kernel writes them with the proprietary driver, and with other GPU drivers only.
constexpr const char* kNvidiaModules =
    "nvidia_drm 77824 4 - Live 0x0000000000000000 (POE)\n"
    "nvidia_modeset 1306624 6 nvidia_drm, Live 0x0000000000000000 (POE)\n"
    "nvidia 56557568 233 nvidia_uvm,nvidia_modeset, Live 0x0000000000000000 (POE)\n";
// `nvidiafb` is here as a near miss: it starts with the name of the proprietary module, so a check
// by prefix would take this list for that driver.
constexpr const char* kOtherModules =
    "nouveau 2797568 1 - Live 0x0000000000000000\n"
    "nvidiafb 57344 0 - Live 0x0000000000000000\n"
    "i915 3891200 42 - Live 0x0000000000000000\n";

using Settings = std::vector<EnvironmentSetting>;
// The order of entries matters, since vectors compare element by element. This is the set expected
// for GTK 4.8; for 4.16 the table expects `GDK_DISABLE=gl` as the last entry instead of
// `GDK_DEBUG=gl-disable`.
const Settings kSoftware = {
    {"GSK_RENDERER", "cairo"},
    {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
    {"GDK_DEBUG", "gl-disable"},
};
const Settings kDmabufOff = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};

// Used for failure messages. Each setting ends in a space, so the word that follows in the message
// stays apart; an empty list gives an empty text.
std::string describe(const Settings& settings) {
  std::string text;
  for (const auto& s : settings) text += s.name + "=" + s.value + " ";
  return text;
}

TEST(RendererChoice, FromRenderNodeDriverDisplayAndUserSwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> tree;
    const char* modules;
    DisplayKind display;
    int gtk_minor;
    std::map<std::string, std::string> user;
    RenderPath path;
    // Holds just the variables the program should add. With `GDK_DISABLE=vulkan` from the user on
    // GTK 4.16, two of the three software switches remain; with all three set by the user on 4.8,
    // the list is empty although the path is still `software`.
    Settings settings;
  };
  const auto x11 = DisplayKind::x11;
  const auto wayland = DisplayKind::wayland;
  const Case cases[] = {
      // No render node: the software path, whatever the driver and the display.
      {"no /dev/dri", {}, nullptr, x11, 8, {}, RenderPath::software, kSoftware},
      {"card node only",
       {kCardOnly},
       kOtherModules,
       wayland,
       8,
       {},
       RenderPath::software,
       kSoftware},
      {"NVIDIA loaded without render node",
       {kCardOnly, kSysModule, kProcDriver},
       kNvidiaModules,
       x11,
       8,
       {},
       RenderPath::software,
       kSoftware},
      {"GTK 4.16 names the GL switch GDK_DISABLE",
       {},
       nullptr,
       wayland,
       16,
       {{"GDK_DEBUG", "misc"}},
       RenderPath::software,
       {{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"GDK_DISABLE", "gl"}}},
      {"user's software switches win, an empty one too",
       {},
       nullptr,
       x11,
       8,
       {{"GSK_RENDERER", "ngl"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}, {"GDK_DEBUG", ""}},
       RenderPath::software,
       {}},
      {"user's GDK_DISABLE wins on GTK 4.16",
       {},
       nullptr,
       x11,
       16,
       {{"GDK_DISABLE", "vulkan"}},
       RenderPath::software,
       {{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}},

      // A render node and no proprietary NVIDIA driver: the defaults, nothing set.
      {"render node, no modules list",
       {kRenderNode},
       nullptr,
       x11,
       8,
       {},
       RenderPath::defaults,
       {}},
      {"render node, nouveau and nvidiafb",
       {kRenderNode, "sys/module/nouveau/", "sys/module/nvidiafb/"},
       kOtherModules,
       wayland,
       8,
       {},
       RenderPath::defaults,
       {}},
      {"render node, user's switches stay theirs",
       {kRenderNode},
       kOtherModules,
       x11,
       8,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"GSK_RENDERER", "cairo"}},
       RenderPath::defaults,
       {}},

      // A render node and the NVIDIA driver, by each of its traces, on either display.
      {"NVIDIA in /proc/modules, X11",
       {kRenderNode},
       kNvidiaModules,
       x11,
       8,
       {},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},
      {"NVIDIA in /proc/modules, Wayland",
       {kRenderNode},
       kNvidiaModules,
       wayland,
       8,
       {},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},
      {"/sys/module/nvidia, X11",
       {kRenderNode, kSysModule},
       kOtherModules,
       x11,
       8,
       {},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},
      {"/sys/module/nvidia, Wayland",
       {kRenderNode, kSysModule},
       nullptr,
       wayland,
       8,
       {},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},
      {"/proc/driver/nvidia, X11",
       {kRenderNode, kProcDriver},
       nullptr,
       x11,
       16,
       {},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},
      {"/proc/driver/nvidia, Wayland",
       {kRenderNode, kProcDriver},
       nullptr,
       wayland,
       8,
       {},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},

      // ... where any DMA-BUF renderer switch the user set wins, and other switches do not count.
      {"NVIDIA, user keeps the DMA-BUF renderer",
       {kRenderNode, kSysModule},
       kNvidiaModules,
       wayland,
       8,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
       RenderPath::dmabuf_renderer_off,
       {}},
      {"NVIDIA, user's empty value counts",
       {kRenderNode},
       kNvidiaModules,
       x11,
       8,
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}},
       RenderPath::dmabuf_renderer_off,
       {}},
      {"NVIDIA, user forces the DMA-BUF renderer",
       {kRenderNode, kProcDriver},
       nullptr,
       x11,
       8,
       {{"WEBKIT_FORCE_DMABUF_RENDERER", "1"}},
       RenderPath::dmabuf_renderer_off,
       {}},
      {"NVIDIA, user's shared-memory buffers",
       {kRenderNode},
       kNvidiaModules,
       wayland,
       8,
       {{"WEBKIT_DMABUF_RENDERER_FORCE_SHM", "1"}},
       RenderPath::dmabuf_renderer_off,
       {}},
      {"NVIDIA, user's buffers without GBM",
       {kRenderNode},
       kNvidiaModules,
       x11,
       8,
       {{"WEBKIT_DMABUF_RENDERER_DISABLE_GBM", "1"}},
       RenderPath::dmabuf_renderer_off,
       {}},
      {"NVIDIA, user's unrelated switches",
       {kRenderNode},
       kNvidiaModules,
       wayland,
       8,
       {{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}, {"GDK_DEBUG", ""}},
       RenderPath::dmabuf_renderer_off,
       kDmabufOff},
  };
  for (const auto& c : cases) {
    // Built anew for each row and removed at the end of the iteration, so no node or module trace
    // leaks into the next case.
    const FixtureRoot root(c.tree, c.modules);
    const auto choice = choose_renderer({
        .root = root.path(),
        .display = c.display,
        .gtk_major = 4,
        .gtk_minor = c.gtk_minor,
        .environment = environment_of(c.user),
    });
    // Both checks are non-fatal, so one wrong row does not hide the rest, and the row's name tells
    // which one failed.
    EXPECT_EQ(choice.path, c.path) << c.name;
    EXPECT_EQ(choice.settings, c.settings)
        << c.name << ": got " << describe(choice.settings) << "wanted " << describe(c.settings);
  }
}

// A render node the user may not open (not in the render group) is none. Root opens anything.
TEST(RendererChoice, RenderNodeTheUserCannotOpenIsNone) {
  // Permission bits do not stop root from opening a file, so the case would fail there without
  // saying anything about the code.
  if (::geteuid() == 0) GTEST_SKIP() << "root may open any node";
  // The driver's module list is present so that the outcomes differ: if the node counted as
  // usable, the path would be `dmabuf_renderer_off`, not `software`.
  const FixtureRoot root({kRenderNode}, kNvidiaModules);
  // Set after the fixture has created the file. Cleanup still works, because deleting a file needs
  // write access to its folder, not to the file.
  fs::permissions(root.path() / kRenderNode, fs::perms::none);
  // Display and GTK version keep the defaults of the request, and `kSoftware` holds only if that
  // version uses the `GDK_DEBUG` form of the switch.
  const auto choice = choose_renderer({.root = root.path(), .environment = environment_of({})});
  EXPECT_EQ(choice.path, RenderPath::software);
  EXPECT_EQ(choice.settings, kSoftware);
}

// The first name in `GDK_BACKEND` outranks the display variables: `wayland,x11` gives Wayland even
// with just `DISPLAY` set. With `*` or no list, `WAYLAND_DISPLAY` decides, and X11 is the answer
// when nothing is set.
TEST(RendererChoice, DisplayKindAsGdkPicksItsBackEnd) {
  const std::pair<std::map<std::string, std::string>, DisplayKind> cases[] = {
      {{}, DisplayKind::x11},
      {{{"DISPLAY", ":0"}}, DisplayKind::x11},
      {{{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}}, DisplayKind::wayland},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "x11"}}, DisplayKind::x11},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "x11,wayland"}}, DisplayKind::x11},
      {{{"DISPLAY", ":0"}, {"GDK_BACKEND", "wayland,x11"}}, DisplayKind::wayland},
      {{{"WAYLAND_DISPLAY", "wayland-0"}, {"GDK_BACKEND", "*"}}, DisplayKind::wayland},
  };
  for (const auto& [variables, kind] : cases) {
    std::string text;
    for (const auto& [name, value] : variables) text += name + "=" + value + " ";
    EXPECT_EQ(display_kind(environment_of(variables)), kind) << text;
  }
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
