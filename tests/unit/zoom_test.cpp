// Page zoom: the steps of the zoom keys and of Ctrl+wheel, and the settings file that keeps the
// level.
#include "shell/zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "shell/settings.hpp"

namespace veloran::shell {
namespace {

// Rounds because levels such as a third are not whole percentages: 0.6667 shows as 67, where a
// plain cast would give 66.
int percent(double level) { return static_cast<int>(std::lround(level * 100)); }

TEST(Zoom, KeysWalkBrowsersStepsAndStopAtTheEnds) {
  const std::vector<int> browsers = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                     125, 150, 175, 200, 250, 300, 400, 500};
  std::vector<int> up = {100};
  // The list holds the start and 19 presses. From 100 it takes 9 presses to reach 500, so the
  // remaining 10 show that the level stays there.
  for (double level = kDefaultZoom; up.size() < 20;) {
    level = zoom_after(ViewCommand::ZoomIn, level);
    up.push_back(percent(level));
  }
  std::vector<int> down = {500};
  // From 500 down to 25 takes 16 presses, which leaves 3 at the lower end.
  for (double level = 5.0; down.size() < 20;) {
    level = zoom_after(ViewCommand::ZoomOut, level);
    down.push_back(percent(level));
  }
  // Index 7 is the 100 that the walk starts from. The resize then repeats the last level up to the
  // 20 entries collected above.
  std::vector<int> expected_up(browsers.begin() + 7, browsers.end());
  expected_up.resize(20, 500);
  std::vector<int> expected_down(browsers.rbegin(), browsers.rend());
  expected_down.resize(20, 25);
  EXPECT_EQ(up, expected_up);
  EXPECT_EQ(down, expected_down);
}

TEST(Zoom, CommandsFromLevelsOnAndBetweenSteps) {
  // A level close to a step counts as that step, so 1.0999999 goes in to 1.25 and not to 1.1. The
  // tolerance also takes in 0.333, which goes on to 0.5.
  const struct {
    ViewCommand command;
    double from;
    double expected;
  } cases[] = {
      {ViewCommand::ZoomIn, 1.05, 1.1},        // between steps: the next one up
      {ViewCommand::ZoomOut, 1.05, 1.0},       // ... and down
      {ViewCommand::ZoomIn, 1.0999999, 1.25},  // a rounding error off a step is that step
      {ViewCommand::ZoomOut, 1.1000001, 1.0},
      {ViewCommand::ZoomOut, 0.3333333, 0.25},  // a third, as a file holds it
      {ViewCommand::ZoomIn, 0.333, 0.5},
      {ViewCommand::ZoomIn, 0.1, 0.25},  // outside the steps: back into them
      {ViewCommand::ZoomOut, 9.0, 5.0},
      {ViewCommand::ZoomIn, 5.0, 5.0},
      {ViewCommand::ZoomOut, 0.25, 0.25},
      {ViewCommand::ZoomReset, 2.5, 1.0},
      {ViewCommand::ZoomReset, 0.25, 1.0},
      {ViewCommand::Reload, 1.5, 1.5},  // not a zoom command
      {ViewCommand::Find, 1.5, 1.5},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(zoom_after(c.command, c.from), c.expected)
        << view_command_name(c.command) << " from " << c.from;
  }
}

TEST(Zoom, WheelDeltasAddUpToSteps) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  // A negative delta zooms in and gives positive steps. The pixel rows fit 50 pixels to a step:
  // three times -20 makes 60, one step with 10 left over, and -40 brings that to 50 for the next.
  // In the row that turns back, the first half notch is forgotten, so two more halves are needed
  // for a step. A huge delta is capped at 17, the number of levels.
  const struct {
    const char* what;
    ScrollUnit unit;
    std::vector<double> deltas;
    std::vector<int> expected;
  } cases[] = {
      {"a notch up zooms in", ScrollUnit::Notches, {-1}, {1}},
      {"a notch down zooms out", ScrollUnit::Notches, {1, 1}, {-1, -1}},
      {"half notches of a fine wheel", ScrollUnit::Notches, {-0.5, -0.5, -0.5}, {0, 1, 0}},
      {"a turn back drops the remainder", ScrollUnit::Notches, {-0.5, 0.5, 0.5}, {0, 0, -1}},
      {"a fast spin", ScrollUnit::Notches, {-3}, {3}},
      {"touchpad pixels", ScrollUnit::Pixels, {-20, -20, -20, -40}, {0, 0, 1, 1}},
      {"a swipe of many pixels", ScrollUnit::Pixels, {125}, {-2}},
      {"nothing", ScrollUnit::Notches, {0, kNaN}, {0, 0}},
      {"no more steps than levels", ScrollUnit::Pixels, {-1e12}, {17}},
  };
  for (const auto& c : cases) {
    // A new one for each row, because the remainder is carried from one call to the next.
    WheelZoom wheel;
    std::vector<int> got;
    for (double d : c.deltas) got.push_back(wheel.steps(d, c.unit));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(Settings, FilesGiveTheirZoomOrTheDefaultWithAReason) {
  const struct {
    std::string text;
    double zoom;
    std::string problem;  // a part of it, empty for none
    // The file's other keys, as compact JSON. They survive a zoom that cannot be used, but not a
    // text that fails to parse or is no object.
    std::string kept;
  } cases[] = {
      {R"({"zoom": 1.25})", 1.25, "", "{}"},
      {R"({"zoom": 0.3333333333333333})", 1 / 3.0, "", "{}"},
      {R"({"zoom": 1.2})", 1.2, "", "{}"},  // between steps, as a later version may keep
      {R"({"zoom": 5})", 5.0, "", "{}"},
      {"{}", 1.0, "", "{}"},
      {"  {\"zoom\": 2}\n", 2.0, "", "{}"},
      {R"({"zoom": 1.5, "later": {"a": [1, null]}})", 1.5, "", R"({"later":{"a":[1,null]}})"},
      {"", 1.0, "not valid JSON", "{}"},
      {"garbage", 1.0, "not valid JSON", "{}"},
      {R"({"zoom": 1.5)", 1.0, "not valid JSON", "{}"},
      {R"({"zoom": 1.5} x)", 1.0, "not valid JSON", "{}"},
      {"{\"zoom\": 1.5, \"k\": \"\xff\"}", 1.0, "not valid JSON", "{}"},
      {"\xef\xbb\xbf{\"zoom\": 1.5}", 1.5, "", "{}"},  // a byte-order mark some editors write
      {"[1.25]", 1.0, "not a JSON object", "{}"},
      {"1.25", 1.0, "not a JSON object", "{}"},
      {"null", 1.0, "not a JSON object", "{}"},
      {R"({"zoom": "big"})", 1.0, "\"zoom\" is not a number", "{}"},
      {R"({"zoom": true})", 1.0, "\"zoom\" is not a number", "{}"},
      {R"({"zoom": null, "later": 1})", 1.0, "\"zoom\" is not a number", R"({"later":1})"},
      {R"({"zoom": 7})", 1.0, "\"zoom\" 7 is outside 0.25 to 5", "{}"},
      {R"({"zoom": 0})", 1.0, "outside", "{}"},
      {R"({"zoom": -1.5})", 1.0, "outside", "{}"},
      {R"({"zoom": 1e400})", 1.0, "too large", "{}"},
      {"{\"pad\": \"" + std::string(kSettingsMaxBytes, 'x') + "\"}", 1.0, "larger than 64 KiB",
       "{}"},
  };
  for (const auto& c : cases) {
    const ParsedSettings got = parse_settings(c.text);
    // Cut short so that the row of more than 64 KiB does not flood a failure message.
    const std::string shown = c.text.substr(0, 60);
    EXPECT_DOUBLE_EQ(got.file.settings.zoom, c.zoom) << shown;
    // Compared on its own because find() with an empty text succeeds at position 0 and would let
    // any problem pass.
    if (c.problem.empty()) {
      EXPECT_EQ(got.problem, "") << shown;
    } else {
      EXPECT_NE(got.problem.find(c.problem), std::string::npos) << shown << ": " << got.problem;
    }
    EXPECT_EQ(got.file.kept.dump(), c.kept) << shown;
  }
}

TEST(Settings, WrittenTextReadsBackWithEveryLevelAndTheKeptKeys) {
  // The zoom of 7 is out of range and is replaced in the loop. What matters here is the kept key,
  // with a character outside ASCII in it.
  SettingsFile file = parse_settings(R"({"later": {"b": "\u00e9"}, "zoom": 7})").file;
  for (double level : zoom_levels()) {
    file.settings.zoom = level;
    const std::string text = settings_text(file);
    EXPECT_EQ(text.back(), '\n');
    const ParsedSettings back = parse_settings(text);
    EXPECT_EQ(back.problem, "") << text;
    // Exact equality on purpose: a level such as a third must be written with enough digits to
    // read back as the same double.
    EXPECT_EQ(back.file.settings.zoom, level) << text;
    EXPECT_EQ(back.file.kept, file.kept) << text;
  }
}

}  // namespace
}  // namespace veloran::shell
