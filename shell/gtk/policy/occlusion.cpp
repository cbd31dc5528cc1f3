/*
 * Decides whether a window can be seen by cutting what the windows above it hide out of its own
 * on-screen area. sight first rules out the states in which stacking does not matter, then gathers
 * the cover of each window above and passes it to subtract. The window is covered only when no
 * piece of it remains.
 */
#include "shell/gtk/policy/occlusion.hpp"

#include <algorithm>

namespace veloran::shell::gtk::policy {
namespace {

bool empty(const Rect& r) { return r.width <= 0 || r.height <= 0; }

// Rectangles that do not overlap give a zero or negative width or height, so callers test the
// result with empty before using it.
Rect intersect(const Rect& a, const Rect& b) {
  const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  const int right = std::min(a.x + a.width, b.x + b.width);
  const int bottom = std::min(a.y + a.height, b.y + b.height);
  return {left, top, right - left, bottom - top};
}

// The up to four pieces of `r` outside `cut`: the bands above and below it, and left and right of
// it between them.
void cut_out(const Rect& r, const Rect& cut, Region& out) {
  const Rect inside = intersect(r, cut);
  if (empty(inside)) {
    out.push_back(r);
    return;
  }
  const int right = r.x + r.width, bottom = r.y + r.height;
  const int in_right = inside.x + inside.width, in_bottom = inside.y + inside.height;
  // For r at 0,0 sized 100x100 and a cut at 50,50 of the same size, the band above is 0,0 100x50
  // and the left piece 0,50 50x50; nothing is left below or to the right.
  if (inside.y > r.y) out.push_back({r.x, r.y, r.width, inside.y - r.y});
  if (in_bottom < bottom) out.push_back({r.x, in_bottom, r.width, bottom - in_bottom});
  if (inside.x > r.x) out.push_back({r.x, inside.y, inside.x - r.x, inside.height});
  if (in_right < right) out.push_back({in_right, inside.y, right - in_right, inside.height});
}

// An unknown workspace on either side counts as a match.
bool on_desktop(const std::optional<std::uint32_t>& window,
                const std::optional<std::uint32_t>& current) {
  return !window || !current || *window == kAllDesktops || *window == *current;
}

// What a window over ours hides of it: nothing unless it is shown on this workspace; its shape
// where it has one; and of a translucent window only what it says is opaque.
Region covering(const StackedWindow& w, const std::optional<std::uint32_t>& current) {
  if (!w.viewable || w.minimised || !on_desktop(w.desktop, current)) return {};
  Region region = w.shape.value_or(Region{w.area});
  if (w.translucent) {
    if (!w.opaque) return {};
    Region opaque;
    for (const Rect& r : region)
      for (const Rect& o : *w.opaque)
        if (const Rect both = intersect(r, o); !empty(both)) opaque.push_back(both);
    region = std::move(opaque);
  }
  Region clipped;
  for (const Rect& r : region)
    if (const Rect in = intersect(r, w.area); !empty(in)) clipped.push_back(in);
  return clipped;
}

}  // namespace

std::optional<Region> subtract(const Region& region, const Region& cut, std::size_t limit) {
  Region left;
  for (const Rect& r : region)
    if (!empty(r)) left.push_back(r);
  for (const Rect& c : cut) {
    if (empty(c)) continue;
    Region next;
    for (const Rect& r : left) cut_out(r, c, next);
    // Counted after each cut, so a region that fragments too far midway is given up even if later
    // cuts would have removed the pieces.
    if (next.size() > limit) return std::nullopt;
    left = std::move(next);
    if (left.empty()) break;
  }
  return left;
}

Sight sight(const Screen& screen) {
  const StackedWindow& own = screen.own;
  // Several of these states can hold at once and the first match is reported: a minimised window
  // that is also unmapped is minimised.
  if (own.minimised) return Sight::minimised;
  if (!on_desktop(own.desktop, screen.current_desktop)) return Sight::other_desktop;
  if (!own.viewable) return Sight::unmapped;
  if (screen.screen_saver_on) return Sight::screen_saver;
  const Rect shown = intersect(own.area, screen.root);
  if (empty(shown)) return Sight::off_screen;
  Region cover;
  for (const StackedWindow& w : screen.above) {
    Region part = covering(w, screen.current_desktop);
    cover.insert(cover.end(), part.begin(), part.end());
  }
  const std::optional<Region> left = subtract({shown}, cover);
  return left && left->empty() ? Sight::covered : Sight::seen;
}

}  // namespace veloran::shell::gtk::policy
