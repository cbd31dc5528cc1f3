#pragma once
// Following whether a window can be seen on an X screen, on an X connection of its own beside
// GDK's: it listens for what the window manager and the server announce (the stacking list, the
// current workspace, windows mapped, unmapped, moved, resized, reshaped, their workspace, state
// and opaque region, the screen saver) and reads the facts again only when one of them changes.
// The decision is policy::sight's.
#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include "shell/gtk/policy/occlusion.hpp"

namespace veloran::shell::gtk {

class X11Occlusion {
 public:
  using Changed = std::function<void(policy::Sight)>;

  // Follows the top-level window `own` on the display `display_name` (GDK's); `changed` gets the
  // first judgement and every change after. Nothing when the display cannot be opened.
  static std::unique_ptr<X11Occlusion> start(const char* display_name, Window own, Changed changed);

  struct Impl;
  explicit X11Occlusion(std::unique_ptr<Impl> impl);
  X11Occlusion(const X11Occlusion&) = delete;
  X11Occlusion& operator=(const X11Occlusion&) = delete;
  ~X11Occlusion();

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace veloran::shell::gtk
