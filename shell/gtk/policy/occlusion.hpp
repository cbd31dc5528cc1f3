#pragma once
// Whether a window can be seen on an X screen, from what the window manager tells: the stacking
// order, each window's area, map state, workspace and minimised state, its shape and whether it
// is translucent, and the screen saver. Free of Xlib, so that the decision is tested on tables of
// plain facts; shell/gtk/window/occlusion_x11.cpp gathers the facts.
//
// It errs on the side of "seen": a window that might let the page through (translucent with no
// opaque region, a region too fragmented to follow) covers nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace veloran::shell::gtk::policy {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

// A union of rectangles, in root-window coordinates.
using Region = std::vector<Rect>;

// _NET_WM_DESKTOP's value for a window shown on every workspace.
constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;

struct StackedWindow {
  Rect area;                             // on the root window, with the frame for windows above
  bool viewable = true;                  // mapped, as are its parents
  bool minimised = false;                // _NET_WM_STATE_HIDDEN
  std::optional<std::uint32_t> desktop;  // _NET_WM_DESKTOP; nothing when the window has none
  std::optional<Region> shape;           // its bounding shape where it has one (SHAPE)
  bool translucent = false;              // drawn with an alpha channel (a 32-bit visual)
  std::optional<Region> opaque;          // _NET_WM_OPAQUE_REGION, where it says so
};

struct Screen {
  Rect root;                                     // the whole screen
  std::optional<std::uint32_t> current_desktop;  // _NET_CURRENT_DESKTOP
  bool screen_saver_on = false;                  // blanked or locked
  StackedWindow own;                             // the window in question: `area` is its content
  std::vector<StackedWindow> above;              // the windows stacked over it, bottom to top
};

enum class Sight {
  seen,
  minimised,
  unmapped,
  other_desktop,
  screen_saver,
  off_screen,
  covered,
};

Sight sight(const Screen& screen);

// `region` less `cut`; nothing when the pieces would grow past `limit` rectangles.
std::optional<Region> subtract(const Region& region, const Region& cut, std::size_t limit = 4096);

}  // namespace veloran::shell::gtk::policy
