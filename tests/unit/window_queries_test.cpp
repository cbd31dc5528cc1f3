// The window and webview services over a desktop of plain facts: each query's answer, which
// window a call is about, the monitor under a point, and what the two actions ask of the desktop.
#include "shell/builtin/window_queries.hpp"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "tests/unit/service_calls.hpp"

namespace veloran::shell::builtin {
namespace {

using calls::call_from;
using calls::error_of;
using calls::run;
using nlohmann::json;

// A desktop that tells what it is given and notes what it is asked to do.
struct Desktop final : WindowDesktop {
  // Each Desktop keeps only a reference to its World, so a test can change the facts after the
  // services are built, and the next call answers from the changed facts. The two vectors at the
  // end go the other way and record what the services asked for.
  struct World {
    std::map<std::string, WindowFacts> windows;
    std::map<std::string, PixelPosition> view_on_screen, window_on_screen;  // absent: hidden
    std::vector<Monitor> monitors;
    std::optional<Monitor> current;
    std::optional<PixelPosition> cursor;
    Theme theme = Theme::Light;
    bool devtools = true;
    // set_maximized notes the request here and leaves the window's own maximized fact alone, so a
    // test that wants the next toggle to go the other way has to change that fact itself.
    std::vector<std::pair<std::string, bool>> maximized;  // set_maximized calls
    std::vector<std::string> devtools_toggled;
  };
  explicit Desktop(World& world) : world(world) {}

  // std::map iterates in key order, so the labels come out sorted and the list queries can be
  // compared as exact arrays, main before second.
  std::vector<std::string> labels() const override {
    std::vector<std::string> labels;
    for (const auto& [label, facts] : world.windows) labels.push_back(label);
    return labels;
  }
  // at() rather than []: world is a reference, so [] would compile even in this const method and
  // would quietly add a window for an unknown label. at() throws std::out_of_range instead.
  WindowFacts facts(const std::string& label) const override { return world.windows.at(label); }
  std::optional<PixelPosition> screen_position(const std::string& label, Part part) const override {
    const auto& where = part == Part::View ? world.view_on_screen : world.window_on_screen;
    const auto it = where.find(label);
    // The found position is wrapped because a plain PixelPosition and std::nullopt have no common
    // type for the two branches.
    return it != where.end() ? std::optional(it->second) : std::nullopt;
  }
  // The label is ignored here and in the queries below it: the monitors, the current one and the
  // pointer are the same whichever window asks.
  std::vector<Monitor> monitors(const std::string&) const override { return world.monitors; }
  std::optional<Monitor> current_monitor(const std::string&) const override {
    return world.current;
  }
  std::optional<PixelPosition> cursor_position(const std::string&) const override {
    return world.cursor;
  }
  Theme theme() const override { return world.theme; }
  void set_maximized(const std::string& label, bool maximized) override {
    world.maximized.emplace_back(label, maximized);
  }
  // False means that developer tools are not available. Nothing is recorded then, and the webview
  // service answers with an error.
  bool toggle_devtools(const std::string& label) override {
    if (!world.devtools) return false;
    world.devtools_toggled.push_back(label);
    return true;
  }
  World& world;
};

// The numbers fit together in physical pixels: the view starts 80 down and is 1560 high, which
// fills the outer height of 1640. The scale factor of 2 must not be applied to them again, so the
// size queries give them back unchanged.
WindowFacts main_window() {
  WindowFacts f;
  f.title = "Calendar";
  f.scale_factor = 2;
  f.outer_size = {2240, 1640};
  f.view_size = {2240, 1560};
  f.view_position = {0, 80};
  return f;
}

// A laptop panel at 2x with a 1x screen to its right, whose work area leaves out a top bar.
std::vector<Monitor> two_monitors() {
  // Positions and sizes are in logical points, and the answers multiply them by the monitor's own
  // scale. The panel becomes 2560 x 1600, while the screen at 1x still starts at 1280. In physical
  // pixels the two therefore overlap from x 1280 to 2560, which makes their order matter to
  // monitor_from_point.
  return {{"eDP-1", {0, 0, 1280, 800}, {0, 0, 1280, 800}, 2},
          {std::nullopt, {1280, 0, 1920, 1080}, {1280, 32, 1920, 1048}, 1}};
}

struct Bench {
  // Must stay ahead of the services: members are built in declaration order and destroyed in
  // reverse, so the World outlives both desktops that refer to it. Each service owns its own
  // Desktop, but both see this one World.
  Desktop::World world;
  WindowService windows{std::make_unique<Desktop>(world)};
  WebviewService webviews{std::make_unique<Desktop>(world)};
  Bench() {
    world.windows["main"] = main_window();
    // Indexing creates the window with default facts, so apart from its title this one has nothing
    // set. Its view size of 0 x 0 tells it from main in the label test.
    world.windows["second"].title = "Second";
    world.monitors = two_monitors();
  }
};

// Folds a failure into an object with one key, "error", so that a single table column can hold
// both values and refusals.
json value_of(const Answer& answer) { return answer ? *answer : json{{"error", answer.error()}}; }

// The first monitor at 2x: 1280 x 800 points become 2560 x 1600 pixels, in the work area as well.
const json kPanel = {
    {"name", "eDP-1"},
    {"size", {{"width", 2560}, {"height", 1600}}},
    {"position", {{"x", 0}, {"y", 0}}},
    {"workArea",
     {{"size", {{"width", 2560}, {"height", 1600}}}, {"position", {{"x", 0}, {"y", 0}}}}},
    {"scaleFactor", 2}};
// The second monitor at 1x, so its numbers stay as they are. The missing name turns into null, and
// the 32 points of the top bar leave a work area 1048 high.
const json kScreen = {
    {"name", nullptr},
    {"size", {{"width", 1920}, {"height", 1080}}},
    {"position", {{"x", 1280}, {"y", 0}}},
    {"workArea",
     {{"size", {{"width", 1920}, {"height", 1048}}}, {"position", {{"x", 1280}, {"y", 32}}}}},
    {"scaleFactor", 1}};

TEST(WindowQueries, EachQueryAnswersInItsShape) {
  Bench b;
  // The expected x is 100, so the half pixel is dropped and not rounded up.
  b.world.view_on_screen["main"] = {100.5, 280};
  b.world.window_on_screen["main"] = {100, 200};
  b.world.cursor = PixelPosition{-5, 7};
  // The second monitor is current while the first is primary, so an answer that mixed up the two
  // queries would fail.
  b.world.current = two_monitors()[1];
  b.world.theme = Theme::Dark;
  const struct {
    const char* op;
    json want;  // the value, or {"error": text}
  } cases[] = {
      {"get_all_windows", json::array({"main", "second"})},
      {"title", "Calendar"},
      {"scale_factor", 2.0},
      {"inner_size", {{"width", 2240}, {"height", 1560}}},
      {"outer_size", {{"width", 2240}, {"height", 1640}}},
      {"inner_position", {{"x", 100}, {"y", 280}}},
      {"outer_position", {{"x", 100}, {"y", 200}}},
      {"cursor_position", {{"x", -5}, {"y", 7}}},
      {"theme", "dark"},
      {"available_monitors", json::array({kPanel, kScreen})},
      {"primary_monitor", kPanel},
      {"current_monitor", kScreen},
      {"is_always_on_top", false},
      {"is_minimizable", true},
      {"activity_name", {{"error", "windows have no activity name on this desktop"}}},
      {"scene_identifier", {{"error", "windows have no scene identifier on this desktop"}}},
  };
  for (const auto& c : cases) {
    // The JSON library compares integers and floating-point numbers by value, so 2 and 2.0 count
    // as equal and the table need not match the number type of the answer.
    EXPECT_EQ(value_of(run(b.windows, call_from("main", c.op, json::object()))), c.want) << c.op;
  }
  EXPECT_EQ(value_of(run(b.webviews, call_from("main", "get_all_webviews", json::object()))),
            json::parse(R"([{"label": "main", "windowLabel": "main"},
                            {"label": "second", "windowLabel": "second"}])"));
  // This is the view's place inside its window, from view_position, not the place on the screen
  // that inner_position gives.
  EXPECT_EQ(value_of(run(b.webviews, call_from("main", "webview_position", json::object()))),
            json({{"x", 0}, {"y", 80}}));
  EXPECT_EQ(value_of(run(b.webviews, call_from("main", "webview_size", json::object()))),
            json({{"width", 2240}, {"height", 1560}}));
}

TEST(WindowQueries, WhatTheDesktopDoesNotTell) {
  Bench b;
  // The screen positions, the pointer and the current monitor start out absent in a new Bench, so
  // only the monitors have to be taken away.
  b.world.monitors.clear();
  b.world.windows["main"].title = "";
  b.world.theme = Theme::Light;
  const struct {
    const char* op;
    json want;
  } cases[] = {
      {"inner_position",
       {{"error", "this desktop does not tell applications where their windows are"}}},
      {"outer_position",
       {{"error", "this desktop does not tell applications where their windows are"}}},
      {"cursor_position",
       {{"error", "this desktop does not tell applications where the pointer is"}}},
      {"available_monitors", json::array()},
      {"primary_monitor", nullptr},
      {"current_monitor", nullptr},
      {"monitor_from_point", nullptr},
      {"title", ""},
      {"theme", "light"},
  };
  for (const auto& c : cases) {
    // monitor_from_point needs both numbers to get past its argument check and reach the null
    // answer. The other queries are handed them as well.
    EXPECT_EQ(value_of(run(b.windows, call_from("main", c.op, {{"x", 0}, {"y", 0}}))), c.want)
        << c.op;
  }
}

// Each flag answers from its own fact: set alone, and cleared alone.
TEST(WindowQueries, EachFlagReadsItsOwnFact) {
  using Flag = bool WindowFacts::*;
  // Nine facts for the ten queries below: is_maximizable and is_resizable both answer from
  // resizable.
  const std::vector<Flag> all = {
      &WindowFacts::closable,  &WindowFacts::decorated,  &WindowFacts::enabled,
      &WindowFacts::focused,   &WindowFacts::fullscreen, &WindowFacts::maximized,
      &WindowFacts::minimized, &WindowFacts::resizable,  &WindowFacts::visible};
  const struct {
    const char* op;
    Flag fact;
  } cases[] = {
      {"is_closable", &WindowFacts::closable},     {"is_decorated", &WindowFacts::decorated},
      {"is_enabled", &WindowFacts::enabled},       {"is_focused", &WindowFacts::focused},
      {"is_fullscreen", &WindowFacts::fullscreen}, {"is_maximized", &WindowFacts::maximized},
      {"is_maximizable", &WindowFacts::resizable}, {"is_minimized", &WindowFacts::minimized},
      {"is_resizable", &WindowFacts::resizable},   {"is_visible", &WindowFacts::visible},
  };
  for (const auto& c : cases) {
    for (const bool alone : {true, false}) {
      Bench b;
      WindowFacts& f = b.world.windows["main"];
      // This loop also writes the fact under test, so the line after it must come second. With
      // alone true just that fact is set, with alone false just that one is cleared, so a query
      // that read another fact or gave a constant would fail.
      for (const Flag other : all) f.*other = !alone;
      f.*c.fact = alone;
      EXPECT_EQ(value_of(run(b.windows, call_from("main", c.op, json::object()))), json(alone))
          << c.op;
    }
  }
}

TEST(WindowQueries, TheCallersWindowUnlessALabelNamesAnother) {
  Bench b;
  Invocation call = call_from("main", "title", json::object());
  call.webview_label = "second";  // each service goes by its own label of the caller
  EXPECT_EQ(value_of(run(b.windows, call)), "Calendar");
  call.args = {{"label", "second"}};
  EXPECT_EQ(value_of(run(b.windows, call)), "Second");
  call.args = {{"label", 7}};  // no text: as if not given
  EXPECT_EQ(value_of(run(b.windows, call)), "Calendar");
  // Labels are matched with their case, so "Main" is not main.
  call.args = {{"label", "Main"}};
  EXPECT_EQ(error_of(b.windows, call), "window not found: Main");
  // The arguments still lack x and y, which would be an error of its own. That the missing window
  // is reported shows which check runs first.
  call.operation = "monitor_from_point";  // the window before the arguments
  EXPECT_EQ(error_of(b.windows, call), "window not found: Main");

  call.operation = "webview_size";
  call.args = json::object();
  // No label is given, so the webview service falls back to webview_label, which is second, and
  // gives that window's default size.
  EXPECT_EQ(value_of(run(b.webviews, call)), json({{"width", 0}, {"height", 0}}));
  call.args = {{"label", "main"}};
  EXPECT_EQ(value_of(run(b.webviews, call)), json({{"width", 2240}, {"height", 1560}}));
  for (const char* op : {"webview_position", "webview_size", "internal_toggle_devtools"}) {
    call.operation = op;
    call.args = {{"label", "gone"}};
    EXPECT_EQ(error_of(b.webviews, call), "web view not found: gone") << op;
  }
  // A toggle for an unknown label must not reach the desktop, nor fall back to the caller's own
  // view.
  EXPECT_TRUE(b.world.devtools_toggled.empty());
}

TEST(WindowQueries, MonitorFromPoint) {
  Bench b;
  // Text is not converted and null is not taken as zero: either one gives the same error as a
  // missing argument.
  const json bad = {{"error", "arguments `x` and `y` must be numbers"}};
  // Points are physical pixels. A monitor owns its left and top edges but not its right and bottom
  // ones, so the panel covers x from 0 up to but not including 2560. Where both monitors cover a
  // point, as at 1280, 10, the first in the list wins.
  const struct {
    json args;
    json want;
  } cases[] = {
      {json::object(), bad},
      {{{"x", 10}}, bad},
      {{{"x", "10"}, {"y", 10}}, bad},
      {{{"x", 10}, {"y", nullptr}}, bad},
      {{{"x", 0}, {"y", 0}}, kPanel},          // the top left corner is the monitor's
      {{{"x", 2559.5}, {"y", 1599}}, kPanel},  // scaled: 1280 x 800 points are 2560 x 1600
      {{{"x", 1280}, {"y", 10}}, kPanel},      // its logical width is no physical edge
      {{{"x", 2560}, {"y", 10}}, kScreen},     // the panel's right edge is not its own
      {{{"x", 3199}, {"y", 1079}}, kScreen},   // the screen at 1x: 1280 + 1920 wide
      {{{"x", 3200}, {"y", 10}}, nullptr},     // past its right edge
      {{{"x", 2000}, {"y", 1600}}, nullptr},   // below both
      {{{"x", 3000}, {"y", 1080}}, nullptr},
      {{{"x", -1}, {"y", 0}}, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(value_of(run(b.windows, call_from("main", "monitor_from_point", c.args))), c.want)
        << c.args;
  }
}

TEST(WindowQueries, TheActionsAskTheDesktop) {
  Bench b;
  const auto toggle = [&b](const char* label) {
    return value_of(
        run(b.windows, call_from("main", "internal_toggle_maximize", {{"label", label}})));
  };
  EXPECT_EQ(toggle("main"), nullptr);
  // Done by hand because the desktop only records the request. Without it the second toggle would
  // ask for true again.
  b.world.windows["main"].maximized = true;
  EXPECT_EQ(toggle("main"), nullptr);
  b.world.windows["second"].resizable = false;  // left as it is
  // A window that cannot be resized still gets the plain null answer, but no request is made: the
  // list below holds just the two calls for main.
  EXPECT_EQ(toggle("second"), nullptr);
  EXPECT_EQ(b.world.maximized,
            (std::vector<std::pair<std::string, bool>>{{"main", true}, {"main", false}}));

  // The caller is second and names no label, so the toggle has to land on second.
  EXPECT_EQ(
      value_of(run(b.webviews, call_from("second", "internal_toggle_devtools", json::object()))),
      nullptr);
  EXPECT_EQ(b.world.devtools_toggled, std::vector<std::string>{"second"});
  b.world.devtools = false;
  EXPECT_EQ(error_of(b.webviews, call_from("main", "internal_toggle_devtools", json::object())),
            "developer tools are only available in debug builds");
}

TEST(WindowQueries, OperationsNotTheirsAreLeftToOthers) {
  Bench b;
  const struct {
    // A reference, so that one table can hold both services through their common base.
    Service& service;
    const char* op;
  } cases[] = {
      {b.windows, "set_title"},         {b.windows, "webview_size"},
      {b.windows, "get_all_webviews"},  {b.windows, ""},
      {b.webviews, "get_all_windows"},  {b.webviews, "title"},
      {b.webviews, "set_webview_size"}, {b.webviews, "webview_position "},
  };
  for (const auto& c : cases) {
    bool replied = false;
    // An operation that is not the service's own gives false and leaves the reply uncalled. The
    // label names no window, so a service that looked up the window before the operation name
    // would answer with an error here. Names must match whole: a trailing space is enough to make
    // one foreign.
    EXPECT_FALSE(c.service.handle(call_from("main", c.op, {{"label", "gone"}}), [&replied](Answer) {
      replied = true;
    })) << c.op;
    EXPECT_FALSE(replied) << c.op;
  }
}

}  // namespace
}  // namespace veloran::shell::builtin
