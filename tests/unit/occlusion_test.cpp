// Whether a window can be seen, from the window manager's facts: what covers it, and what only
// seems to.
#include "shell/gtk/policy/occlusion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veloran::shell::gtk::policy {
namespace {

// Builds window stacks by hand and asks `sight` whether the test's own window can be seen. The
// first test leaves that window alone and varies what lies above it; the second varies the
// window's own state and the screen's. The last two go below that to `subtract`, which takes
// rectangles out of a region and gives up beyond a limit on pieces. `kRoot` and `kOwn` are the
// shared geometry: the rows' numbers are chosen against a window spanning x 100 to 900 and y 100
// to 700, ends excluded, so changing either constant changes what the rows mean.
constexpr Rect kRoot{0, 0, 1920, 1080};
constexpr Rect kOwn{100, 100, 800, 600};

// Everything but the area keeps its default, and the first rows rely on those defaults describing
// a mapped, opaque window that hides what is under it.
StackedWindow window(Rect area) {
  StackedWindow w;
  w.area = area;
  return w;
}

struct Case {
  std::string name;
  std::vector<StackedWindow> above;
  Sight want;
};

// Takes the window by value, so the shared `full` stays untouched from row to row. `change` is a
// plain function pointer, which a lambda converts to only while it captures nothing.
StackedWindow with(StackedWindow w, void (*change)(StackedWindow&)) {
  change(w);
  return w;
}

TEST(Occlusion, WindowsAboveCoverOnlyWhatTheyReallyHide) {
  const StackedWindow full = window(kRoot);
  const std::vector<Case> cases = {
      {"nothing above", {}, Sight::seen},
      {"a full-screen window", {full}, Sight::covered},
      {"a window the size of ours, exactly over it", {window(kOwn)}, Sight::covered},
      {"one pixel short on the right", {window({100, 100, 799, 600})}, Sight::seen},
      {"one pixel short at the bottom", {window({100, 100, 800, 599})}, Sight::seen},
      {"a window beside it", {window({900, 100, 800, 600})}, Sight::seen},
      {"half covered", {window({0, 0, 500, 1080})}, Sight::seen},
      {"two halves together",
       {window({0, 0, 500, 1080}), window({500, 0, 1420, 1080})},
       Sight::covered},
      {"four quarters meeting in the middle",
       {window({0, 0, 500, 400}), window({500, 0, 500, 400}), window({0, 400, 500, 400}),
        window({500, 400, 500, 400})},
       Sight::covered},
      {"four quarters leaving a hole",
       {window({0, 0, 500, 400}), window({501, 0, 500, 400}), window({0, 400, 500, 400}),
        window({500, 400, 500, 400})},
       Sight::seen},
      {"overlapping windows covering it together",
       {window({50, 50, 600, 700}), window({400, 80, 600, 700})},
       Sight::covered},
      {"a full-screen window on another workspace",
       {with(full, [](StackedWindow& w) { w.desktop = 1; })},
       Sight::seen},
      {"a full-screen window on every workspace",
       {with(full, [](StackedWindow& w) { w.desktop = kAllDesktops; })},
       Sight::covered},
      {"a full-screen window on this workspace",
       {with(full, [](StackedWindow& w) { w.desktop = 0; })},
       Sight::covered},
      {"a minimised full-screen window",
       {with(full, [](StackedWindow& w) { w.minimised = true; })},
       Sight::seen},
      {"an unmapped full-screen window",
       {with(full, [](StackedWindow& w) { w.viewable = false; })},
       Sight::seen},
      {"a translucent full-screen window",
       {with(full, [](StackedWindow& w) { w.translucent = true; })},
       Sight::seen},
      {"a translucent window saying it is opaque all over",
       {with(full,
             [](StackedWindow& w) {
               // The translucent flag alone makes a window hide nothing, as the row before shows;
               // an opaque region brings back hiding for the part it names.
               w.translucent = true;
               w.opaque = Region{kRoot};
             })},
       Sight::covered},
      {"a translucent window opaque but for its rim of shadow",
       {with(full,
             [](StackedWindow& w) {
               w.translucent = true;
               // The opaque part starts at 120,120 and ours at 100,100, so a strip 20 pixels wide
               // stays visible along the left and top edges.
               w.opaque = Region{{120, 120, 1700, 900}};
             })},
       Sight::seen},
      {"an opaque region reaching past the window counts only inside it",
       {with(window({0, 0, 1920, 650}),
             [](StackedWindow& w) {
               w.translucent = true;
               // The region claims the whole screen, but its window ends at y 650 and ours at 700.
               // Clipped to the window, it leaves the rows 650 to 699 in sight.
               w.opaque = Region{kRoot};
             })},
       Sight::seen},
      {"a shaped window whose shape is a ring around ours",
       {with(full,
             [](StackedWindow& w) {
               // The four strips meet the edges of `kOwn` exactly and leave a hole of 800 by 600
               // at 100,100. Judging by the window's area instead of its shape would call ours
               // covered.
               w.shape = Region{{0, 0, 1920, 100},
                                {0, 700, 1920, 380},
                                {0, 100, 100, 600},
                                {900, 100, 1020, 600}};
             })},
       Sight::seen},
      {"a shaped window whose shape covers ours",
       {with(full, [](StackedWindow& w) { w.shape = Region{{0, 0, 1000, 800}}; })},
       Sight::covered},
      {"a shape reaching past its window counts only inside it",
       {with(window({0, 0, 1920, 650}), [](StackedWindow& w) { w.shape = Region{kRoot}; })},
       Sight::seen},
      {"a covering window with an empty shape (input only)",
       {with(full, [](StackedWindow& w) { w.shape = Region{}; })},
       Sight::seen},
      {"the cover split between a shaped and a plain window",
       {with(window({0, 0, 1920, 1080}),
             [](StackedWindow& w) { w.shape = Region{{0, 0, 500, 1080}}; }),
        window({500, 0, 1420, 1080})},
       Sight::covered},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.root = kRoot;
    screen.current_desktop = 0;
    screen.own = window(kOwn);
    // Our window sits on the current workspace, 0, so in the table a window above with desktop 1
    // is elsewhere and one with 0 is here.
    screen.own.desktop = 0;
    screen.above = c.above;
    EXPECT_EQ(sight(screen), c.want) << c.name;
  }
}

TEST(Occlusion, TheWindowsOwnStateComesFirst) {
  struct OwnCase {
    std::string name;
    void (*change)(Screen&);
    Sight want;
  };
  // The rows change a screen with nothing above the window, so an answer other than `seen` comes
  // from the change itself.
  const std::vector<OwnCase> cases = {
      {"as it is", [](Screen&) {}, Sight::seen},
      {"minimised", [](Screen& s) { s.own.minimised = true; }, Sight::minimised},
      {"unmapped", [](Screen& s) { s.own.viewable = false; }, Sight::unmapped},
      {"on another workspace", [](Screen& s) { s.own.desktop = 2; }, Sight::other_desktop},
      {"on every workspace", [](Screen& s) { s.own.desktop = kAllDesktops; }, Sight::seen},
      // Window managers unmap the windows of the other workspaces.
      {"on another workspace, and unmapped",
       [](Screen& s) {
         // Both facts hold here and the workspace has to win: testing for unmapped first would
         // report `unmapped` for a window that is merely on another workspace.
         s.own.desktop = 2;
         s.own.viewable = false;
       },
       Sight::other_desktop},
      {"with no workspace of its own", [](Screen& s) { s.own.desktop.reset(); }, Sight::seen},
      {"where the window manager names no current workspace",
       [](Screen& s) {
         // Against current workspace 0, desktop 2 would give `other_desktop`. With no current one
         // to compare with, the window is taken as being here.
         s.current_desktop.reset();
         s.own.desktop = 2;
       },
       Sight::seen},
      {"the screen saver on", [](Screen& s) { s.screen_saver_on = true; }, Sight::screen_saver},
      {"moved off the screen", [](Screen& s) { s.own.area = {2000, 100, 800, 600}; },
       Sight::off_screen},
      {"partly off the screen, the rest covered",
       [](Screen& s) {
         // Ours now spans x 1500 to 2300 and the screen ends at 1920. A cover 420 pixels wide
         // therefore hides all of it that could show, and the part beyond the edge does not count
         // as seen.
         s.own.area = {1500, 100, 800, 600};
         s.above = {window({1500, 0, 420, 1080})};
       },
       Sight::covered},
      {"of no size", [](Screen& s) { s.own.area = {100, 100, 0, 0}; }, Sight::off_screen},
  };
  for (const OwnCase& c : cases) {
    Screen screen;
    screen.root = kRoot;
    screen.current_desktop = 0;
    screen.own = window(kOwn);
    screen.own.desktop = 0;
    // Runs after the defaults are set, so a row can also clear one of them, as those resetting a
    // desktop do.
    c.change(screen);
    EXPECT_EQ(sight(screen), c.want) << c.name;
  }
}

TEST(Occlusion, SubtractingLeavesExactlyWhatIsOutsideTheCut) {
  // Every pixel of a small grid is either in what is left or in the cut, never both.
  const Region region = {{0, 0, 10, 10}};
  // The last two rectangles stick out of the grid, at the lower right and at the left, so the cut
  // must also work where it only partly overlaps the region.
  const Region cut = {{2, 3, 4, 5}, {5, 0, 3, 2}, {8, 8, 5, 5}, {-3, 6, 4, 1}};
  const auto left = subtract(region, cut);
  ASSERT_TRUE(left.has_value());
  // Counts the rectangles holding a pixel rather than answering yes or no, so that pieces
  // overlapping each other show up as 2. Right and bottom edges are excluded.
  auto in = [](const Region& rs, int x, int y) {
    int n = 0;
    for (const Rect& r : rs) n += x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
    return n;
  };
  // A pixel outside the cut must lie in exactly one remaining piece, one inside it in none. At 0,6
  // the rectangle starting at x -3 reaches in, so 0 is expected; at 1,6 it has ended, so 1 is.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(in(*left, x, y), in(cut, x, y) > 0 ? 0 : 1) << x << "," << y;
}

TEST(Occlusion, ARegionTooFragmentedToFollowCountsAsSeen) {
  // A comb of one-pixel teeth over the window splits what is left into more pieces than the
  // limit: the window counts as seen rather than the cost growing without bound.
  Region comb;
  // A hundred teeth at even x leave a hundred separate columns at odd x, which no fewer than a
  // hundred rectangles can describe: above the limit of 50, below 4096.
  for (int x = 0; x < 200; x += 2) comb.push_back({x, 0, 1, 10});
  EXPECT_FALSE(subtract({{0, 0, 200, 10}}, comb, 50).has_value());
  EXPECT_TRUE(subtract({{0, 0, 200, 10}}, comb, 4096).has_value());
}

}  // namespace
}  // namespace veloran::shell::gtk::policy
