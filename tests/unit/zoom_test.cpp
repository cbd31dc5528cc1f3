// Page zoom: the steps of the zoom keys and of Ctrl+wheel, and the settings file that keeps the
// level.
#include "shell/window/zoom.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/gtk/policy/settings_file.hpp"
#include "shell/window/settings.hpp"

namespace veloran::shell {
namespace {

namespace fs = std::filesystem;

// Tests page zoom from a single step to the file that keeps the level. The step functions and
// wheel counters come first, then the settings text: parsed, read from disk, written, and timed so
// that quick changes share a write. KeptSettings joins these parts over a store in memory. Most
// tests are tables whose rows are labelled for the failure message. Times are passed in as values,
// so nothing sleeps, and files live in a new folder for each case. percent() rounds a level to a
// whole number, so that a third compares as 33.
int percent(double level) { return static_cast<int>(std::lround(level * 100)); }

// `depth` objects, each the value of the one around it, around `inner`.
std::string nested(std::size_t depth, const std::string& inner = "1") {
  // A level takes six bytes, five to open and one to close: nested(2) is {"a":{"a":1}}. So
  // nested(10900) is 65401 bytes, just under 64 KiB, and has to be refused for its depth and not
  // for its size.
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  return text + inner + std::string(depth, '}');
}

TEST(Zoom, KeysWalkBrowsersStepsAndStopAtTheEnds) {
  const std::vector<int> browsers = {25,  33,  50,  67,  75,  80,  90,  100, 110,
                                     125, 150, 175, 200, 250, 300, 400, 500};
  std::vector<int> up = {100};
  // Each result is the next start, as with repeated key presses. Nine steps lead from 100 to 500,
  // so the rest of the 20 entries show that the level stays at the end.
  for (double level = kDefaultZoom; up.size() < 20;) {
    level = zoom_after(ViewCommand::ZoomIn, level);
    up.push_back(percent(level));
  }
  std::vector<int> down = {500};
  for (double level = 5.0; down.size() < 20;) {
    level = zoom_after(ViewCommand::ZoomOut, level);
    down.push_back(percent(level));
  }
  // Entry 7 of the list is 100, which leaves ten values; resize() fills the other ten places with
  // 500.
  std::vector<int> expected_up(browsers.begin() + 7, browsers.end());
  expected_up.resize(20, 500);
  // The way down has 17 values from 500 to 25, then three more of 25.
  std::vector<int> expected_down(browsers.rbegin(), browsers.rend());
  expected_down.resize(20, 25);
  EXPECT_EQ(up, expected_up);
  EXPECT_EQ(down, expected_down);
}

TEST(Zoom, CommandsFromLevelsOnAndBetweenSteps) {
  // The start may be a level that is not a step, since a file can hold one, but a zoom command
  // must land on a step. 0.333 has to count as the 33 percent step itself, so zooming in from it
  // gives 0.5.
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
  // One expected count for each delta; a negative delta turns up and gives positive steps. What is
  // left over carries on: three times 20 pixels make a first step, and 40 more complete a second.
  // A change of direction drops the rest: after -0.5, two turns of 0.5 give -1 at the second,
  // where a kept rest would have given 0. The count is held to 17, the number of levels, so a huge
  // delta cannot run away.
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
    // A new counter for each row, because it keeps the unfinished part of a step from one call to
    // the next.
    WheelZoom wheel;
    std::vector<int> got;
    for (double d : c.deltas) got.push_back(wheel.steps(d, c.unit));
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

TEST(Settings, FilesGiveTheirZoomOrTheDefaultWithAReason) {
  // `kept` is what remains of the object without "zoom". A bad zoom value costs just the zoom, and
  // the other keys stay; a text refused as a whole keeps nothing. A level out of range gives the
  // default and is not moved to the nearest end: 7 becomes 1, not 5. In the nesting rows the outer
  // object counts as a level too, so nested(63) inside it makes 64.
  const struct {
    std::string text;
    double zoom;
    std::string problem;  // a part of it, empty for none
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
      // Nesting: 64 levels are read, one more is not, however small the file.
      {R"({"zoom": 1.5, "n": )" + nested(63) + "}", 1.5, "", R"({"n":)" + nested(63) + "}"},
      {R"({"zoom": 1.5, "n": )" + nested(64) + "}", 1.0, "nested deeper than 64 levels", "{}"},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[", 1.0,
       "nested deeper than 64", "{}"},
      {nested(10900), 1.0, "nested deeper", "{}"},  // 64 KiB of nested keys
      // ... brackets in strings are text, also after an escaped quote.
      {R"({"zoom": 2, "s": "\"[{)" + std::string(100, '[') + R"("})", 2.0, "",
       R"({"s":"\"[{)" + std::string(100, '[') + R"("})"},
      // Numbers that take more room written back than read: the file would not read back.
      {[] {
         // Read, this is about 52000 bytes and fits. Written back, each number takes nine bytes
         // with its comma, about 117000 in all, which is over the limit.
         std::string text = R"({"zoom": 2, "n": [1)";
         for (int i = 0; i < 13000; ++i) text += ",1e5";  // each "100000.0" written back
         return text + "]}";
       }(),
       1.0, "larger than 64 KiB once written back", "{}"},
  };
  for (const auto& c : cases) {
    const ParsedSettings got = parse_settings(c.text);
    // Some texts are 64 KiB long, so a failure shows just their start.
    const std::string shown = c.text.substr(0, 60);
    EXPECT_DOUBLE_EQ(got.file.settings.zoom, c.zoom) << shown;
    if (c.problem.empty()) {
      // Compared as a whole, because searching for an empty text would succeed with any problem.
      EXPECT_EQ(got.problem, "") << shown;
    } else {
      EXPECT_NE(got.problem.find(c.problem), std::string::npos) << shown << ": " << got.problem;
    }
    EXPECT_EQ(got.file.kept.dump(), c.kept) << shown;
  }
}

// A folder for one test's files, removed at the end.
class Folder {
 public:
  Folder() {
    std::string folder = testing::TempDir() + "/settings-XXXXXX";
    // mkdtemp() writes the name it chose over the X's, so it needs the string's own buffer, and
    // the path is taken from it afterwards.
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = folder;
  }
  // A copy would delete the folder while the first object still uses it.
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  ~Folder() {
    std::error_code ec;
    // The form with an error code does not throw for a failed removal, which matters in a
    // destructor.
    fs::remove_all(path_, ec);
  }
  fs::path operator/(const char* name) const { return path_ / name; }

 private:
  fs::path path_;
};

void write_file(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // anyone reads it. Binary mode keeps the bytes as they are given.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(Settings, OnlyASmallRegularFileIsRead) {
  // Links are followed, and what they lead to decides. Nothing at the path, or a link to nowhere,
  // is a normal first start and gives the defaults without a problem.
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;  // puts something at the path
    double zoom;
    std::string problem;  // a part of it, empty for none
  } cases[] = {
      {"a file", [](const fs::path& p) { write_file(p, R"({"zoom": 1.5})"); }, 1.5, ""},
      {"nothing", [](const fs::path&) {}, 1.0, ""},
      {"a link to a file",
       [](const fs::path& p) {
         write_file(p.string() + ".real", R"({"zoom": 2})");
         fs::create_symlink(p.string() + ".real", p);
       },
       2.0, ""},
      // A pipe with no writer would hold up the start for as long as nobody writes to it.
      {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 1.0,
       "not a regular file"},
      // A device never ends.
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, 1.0,
       "not a regular file"},
      {"a folder", [](const fs::path& p) { fs::create_directory(p); }, 1.0, "not a regular file"},
      {"a link to nowhere", [](const fs::path& p) { fs::create_symlink(p.string() + ".gone", p); },
       1.0, ""},
      {"a file of the largest size",
       [](const fs::path& p) {
         const std::string head = R"({"zoom": 1.25, "pad": ")";
         // The 2 is for the closing quote and brace, so the file has exactly the largest size
         // allowed.
         write_file(p, head + std::string(kSettingsMaxBytes - head.size() - 2, 'x') + "\"}");
       },
       1.25, ""},
      {"a byte larger",
       [](const fs::path& p) {
         const std::string head = R"({"zoom": 1.25, "pad": ")";
         // Taking off one byte less than the closing quote and brace need makes the file one byte
         // too large.
         write_file(p, head + std::string(kSettingsMaxBytes - head.size() - 1, 'x') + "\"}");
       },
       1.0, "larger than 64 KiB"},
      {"64 KiB of nested keys", [](const fs::path& p) { write_file(p, nested(10900)); }, 1.0,
       "nested deeper than 64 levels"},
      {"not valid JSON", [](const fs::path& p) { write_file(p, "garbage"); }, 1.0,
       "not valid JSON"},
  };
  for (const auto& c : cases) {
    // Made inside the loop, so each row starts with an empty folder that is removed before the
    // next.
    const Folder folder;
    const fs::path path = folder / "settings.json";
    // An ASSERT that fails in here leaves the lambda and not the test, so the checks below still
    // run.
    c.make(path);
    const gtk::SettingsFileText read = gtk::read_settings_file(path.string(), kSettingsMaxBytes);
    // A problem met while reading goes through parse_stored() into the same field as a parsing
    // problem, so both kinds are checked alike.
    const ParsedSettings got = parse_stored({read.text, read.problem});
    EXPECT_DOUBLE_EQ(got.file.settings.zoom, c.zoom) << c.what;
    if (c.problem.empty()) {
      EXPECT_EQ(got.problem, "") << c.what;
    } else {
      EXPECT_NE(got.problem.find(c.problem), std::string::npos) << c.what << ": " << got.problem;
    }
  }
}

TEST(Settings, WrittenTextIsOneCompactLineNoLargerThanTheLimit) {
  // Keys come out sorted, so "zoom" follows "later" and "n". An escaped letter is written as its
  // UTF-8 bytes, and a whole level keeps its decimal: 2.0.
  const struct {
    const char* what;
    std::string kept;  // the kept keys, as a file holds them
    double zoom;
    std::string expected;  // empty: the kept keys as read, compact, with the zoom
  } cases[] = {
      {"no kept keys", "{}", 1.25, R"({"zoom":1.25})"},
      {"a third", "{}", 1 / 3.0, R"({"zoom":0.3333333333333333})"},
      {"kept keys", R"({ "later" : { "b" : [ 1 , "\u00e9" ] } })", 1.5,
       "{\"later\":{\"b\":[1,\"\xc3\xa9\"]},\"zoom\":1.5}"},
      // Written with indents, each level's lines would be indented by their depth.
      {"kept keys nested as deep as read", R"({"n": )" + nested(63) + "}", 2.0,
       R"({"n":)" + nested(63) + R"(,"zoom":2.0})"},
  };
  for (const auto& c : cases) {
    const SettingsFile file{{c.zoom}, nlohmann::json::parse(c.kept)};
    EXPECT_EQ(settings_text(file), c.expected + "\n") << c.what;
  }

  // Kept keys that would make the text larger than the limit are left out.
  const SettingsFile large{{1.1}, {{"pad", std::string(kSettingsMaxBytes, 'x')}}};
  EXPECT_EQ(settings_text(large), "{\"zoom\":1.1}\n");
  const std::string head = R"({"pad":")";
  const std::string tail = R"(","zoom":1.1})"
                           "\n";
  // Sized so that head, padding and tail add up to the limit. The tail holds the newline, so the
  // newline counts as well.
  const SettingsFile largest{
      {1.1}, {{"pad", std::string(kSettingsMaxBytes - head.size() - tail.size(), 'x')}}};
  EXPECT_EQ(settings_text(largest).size(), kSettingsMaxBytes);
}

TEST(Settings, ChangesWaitForAPauseAndAreWrittenOnce) {
  using namespace std::chrono_literals;
  // A write comes 400 ms after the last change, but no later than 2000 ms after the first one that
  // waits. The held key shows both: its changes from 0 on are written at 2000, the next wait
  // starts with the repeat at 2010, and the last repeat at 2970 is written at 3370.
  const struct {
    const char* what;
    std::vector<int> changes;  // ms
    std::optional<int> quit;   // ms, when the program quits
    std::vector<int> writes;   // ms
  } cases[] = {
      {"one change", {0}, std::nullopt, {400}},
      {"a burst of keys", {0, 150, 300, 450}, std::nullopt, {850}},
      {"keys further apart than the pause", {0, 500, 1000}, std::nullopt, {400, 900, 1400}},
      {"a held key's repeats, every 30 ms for 3 s",
       [] {
         std::vector<int> repeats;
         for (int at = 0; at < 3000; at += 30) repeats.push_back(at);
         return repeats;
       }(),
       std::nullopt,
       {2000, 3370}},
      {"quit while a write waits", {0, 100}, 200, {200}},
      {"quit after the write", {0}, 1000, {400}},
      {"quit with nothing changed", {}, 1000, {}},
  };
  for (const auto& c : cases) {
    // The caller's one timer, run to each change and to the quit.
    SettingsWrites writes;
    // The clock's zero point, so the rows' milliseconds can be used as times without reading a
    // real clock.
    const SettingsWrites::Clock::time_point start{};
    std::optional<SettingsWrites::Clock::time_point> timer;
    std::vector<int> written;
    const auto ms = [&](SettingsWrites::Clock::time_point at) {
      return static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(at - start).count());
    };
    const auto run_to = [&](SettingsWrites::Clock::time_point now) {
      if (timer && *timer <= now) {
        // Records the time the timer was due and not `now`, as a real timer would have fired
        // before the change that is being handled.
        if (writes.take()) written.push_back(ms(*timer));
        timer.reset();
      }
    };
    for (const int at : c.changes) {
      const auto now = start + std::chrono::milliseconds(at);
      // A write that is already due has to happen before the new change is reported, or the change
      // would put it off.
      run_to(now);
      // The new due time replaces the old one, which is why one timer is enough.
      timer = writes.changed(now);
    }
    if (c.quit) {
      const auto now = start + std::chrono::milliseconds(*c.quit);
      run_to(now);
      // Quitting does not wait for the pause. If the write was already made, take() returns false
      // and nothing is written twice.
      if (writes.take()) written.push_back(*c.quit);
    } else if (timer) {
      // One run is enough, as there are no more changes to start the timer again.
      run_to(*timer);
    }
    EXPECT_EQ(written, c.writes) << c.what;
    EXPECT_FALSE(writes.waiting()) << c.what;
  }
}

TEST(Settings, WrittenTextReadsBackWithEveryLevelAndTheKeptKeys) {
  // The zoom of 7 is refused and the "later" key stays, which gives a file with kept keys whose
  // zoom the loop then sets.
  SettingsFile file = parse_settings(R"({"later": {"b": "\u00e9"}, "zoom": 7})").file;
  for (double level : zoom_levels()) {
    file.settings.zoom = level;
    const std::string text = settings_text(file);
    EXPECT_EQ(text.back(), '\n');
    const ParsedSettings back = parse_settings(text);
    EXPECT_EQ(back.problem, "") << text;
    // Compared exactly and not nearly: a level such as a third must come back as the same double,
    // or it would drift with each save.
    EXPECT_EQ(back.file.settings.zoom, level) << text;
    EXPECT_EQ(back.file.kept, file.kept) << text;
  }
}

// A store in memory: what it holds, whether it fails, and each text written.
struct MemoryStore final : SettingsStore {
  // Lives outside the store because KeptSettings owns the store and destroys it, while the test
  // reads the results after that.
  struct Held {
    StoredSettings stored;
    std::optional<std::string> refusal;  // each write fails with this
    std::vector<std::string> written;
    std::size_t asked = 0;  // the limit read() was given
  };
  explicit MemoryStore(Held& h) : held(h) {}
  StoredSettings read(std::size_t most) override {
    held.asked = most;
    return held.stored;
  }
  std::optional<std::string> write(const std::string& text) override {
    // A refused text is not recorded, so `written` holds just the writes that succeeded.
    if (held.refusal) return held.refusal;
    held.written.push_back(text);
    return std::nullopt;
  }
  // This path appears in the expected warnings below.
  std::string where() const override { return "/config/settings.json"; }
  Held& held;
};

TEST(KeptSettings, ReadOnceWarnOnceAndWriteBackWhatIsKept) {
  using namespace std::chrono_literals;
  const SettingsWrites::Clock::time_point t0{};
  // Each list must match in full, so an extra warning or write fails as well. 1.5000000001 counts
  // as the 1.5 already kept and writes nothing. After "garbage" the first change replaces the
  // whole text.
  const struct {
    const char* what;
    StoredSettings stored;
    std::optional<std::string> refusal;
    std::vector<double> levels;  // set one after the other, then flushed twice
    double read_zoom;
    std::vector<std::string> warnings;
    std::vector<std::string> written;
    std::vector<std::string> reports;  // the written lines for the log
  } cases[] = {
      {"nothing kept yet", {}, std::nullopt, {}, 1.0, {}, {}, {}},
      {"a level kept, the same set again writes nothing",
       {R"({"zoom": 1.5})", ""},
       std::nullopt,
       {1.5, 1.5000000001},
       1.5,
       {},
       {},
       {}},
      {"changes are one write, and the keys of a later version stay",
       {R"({"later": [1], "zoom": 1.5})", ""},
       std::nullopt,
       {1.75, 2.0},
       1.5,
       {},
       {"{\"later\":[1],\"zoom\":2.0}\n"},
       {"zoom written: 2"}},
      {"a text that is not ours: the defaults and one warning",
       {"garbage", ""},
       std::nullopt,
       {1.25},
       1.0,
       {"settings file /config/settings.json: not valid JSON (at byte 1); the defaults apply"},
       {"{\"zoom\":1.25}\n"},
       {"zoom written: 1.25"}},
      {"a store that cannot read says why",
       {std::nullopt, "not a regular file"},
       std::nullopt,
       {},
       1.0,
       {"settings file /config/settings.json: not a regular file; the defaults apply"},
       {},
       {}},
      {"a write that fails is reported",
       {},
       "cannot make its folder: Permission denied",
       {0.5},
       1.0,
       {"settings file /config/settings.json not written: cannot make its folder: Permission "
        "denied"},
       {},
       {}},
  };
  for (const auto& c : cases) {
    MemoryStore::Held held{c.stored, c.refusal, {}, 0};
    std::vector<std::string> warnings, reports;
    {
      // Built in a block of its own, so that its destructor has run before the lists are compared.
      // The lists are declared outside because the callbacks may still be called from that
      // destructor.
      KeptSettings kept(std::make_unique<MemoryStore>(held),
                        {.warning = [&](const std::string& w) { warnings.push_back(w); },
                         .written = [&](const std::string& r) { reports.push_back(r); }});
      // Reading happens in the constructor, with the size limit handed on to the store.
      EXPECT_EQ(held.asked, kSettingsMaxBytes) << c.what;
      EXPECT_DOUBLE_EQ(kept.settings().zoom, c.read_zoom) << c.what;
      auto now = t0;
      for (const double level : c.levels) {
        const auto due = kept.set_zoom(level, now);
        // Without a change there is no due time, as when the level set is the one already kept.
        if (due) {
          // The changes are 100 ms apart, so the pause decides the due time and the 2000 ms limit
          // does not come into play.
          EXPECT_EQ(*due, now + kSettingsQuiet) << c.what;
        }
        now += 100ms;
      }
      kept.flush();
      // The second flush must find nothing to do. In the failing row a single warning is expected,
      // so a failed write is not reported again either.
      kept.flush();
    }  // and once more as it goes
    EXPECT_EQ(warnings, c.warnings) << c.what;
    EXPECT_EQ(held.written, c.written) << c.what;
    EXPECT_EQ(reports, c.reports) << c.what;
  }
}

TEST(KeptSettings, WhatWaitsIsWrittenWhenItGoes) {
  MemoryStore::Held held;
  {
    // Without callbacks for the warnings and reports, the store must still be written.
    KeptSettings kept(std::make_unique<MemoryStore>(held), {});
    EXPECT_TRUE(kept.set_zoom(3.0, {}));
    // Nothing runs the due time here, so the write seen after the block comes from the destructor.
    EXPECT_TRUE(held.written.empty());
  }
  EXPECT_EQ(held.written, (std::vector<std::string>{"{\"zoom\":3.0}\n"}));
}

TEST(PageFirstWheel, TheStepsCountedZoomOnlyWhenThePageLeavesThemOrNoDocumentAnswers) {
  // Each row: the turns (with Ctrl or without, in notches), how the page answers, and the steps.
  enum Answer { LeftAlone, Cancelled, Unused };
  // Turning up is negative and zooms in, so -1 gives one step. A turn without Ctrl counts nothing
  // and also drops the half notch before it, which is why the half after it does not complete a
  // step.
  const struct {
    const char* what;
    std::vector<std::pair<bool, double>> turns;
    Answer answer;
    int steps;
  } cases[] = {
      {"one notch up, left alone", {{true, -1}}, LeftAlone, 1},
      {"one notch up, cancelled", {{true, -1}}, Cancelled, 0},
      {"three notches down, left alone", {{true, 1}, {true, 1}, {true, 1}}, LeftAlone, -3},
      {"a turn no document answered", {{true, -2}}, Unused, 2},
      {"turns without Ctrl count nothing", {{false, -1}, {false, -1}}, LeftAlone, 0},
      {"a half notch, then one without Ctrl, then a half: no step",
       {{true, -0.5}, {false, -1}, {true, -0.5}},
       LeftAlone,
       0},
      {"two half notches make a step", {{true, -0.5}, {true, -0.5}}, LeftAlone, 1},
  };
  for (const auto& c : cases) {
    PageFirstWheel wheel;
    for (const auto& [ctrl, delta] : c.turns) wheel.turned(ctrl, delta, ScrollUnit::Notches);
    int steps = 0;
    if (c.answer == Unused) {
      // With no document to object, the counted steps are handed over as if the page had left the
      // turns alone.
      steps = wheel.unused();
    } else {
      // True means the page left the turns alone, and the steps are returned; false means it
      // cancelled them, and they are dropped.
      steps = wheel.answered(c.answer == LeftAlone);
    }
    EXPECT_EQ(steps, c.steps) << c.what;
    // Answered once: the next answer has nothing left.
    EXPECT_EQ(wheel.answered(true), 0) << c.what;
  }
  // The end of a gesture drops a part of a step, not the steps counted.
  PageFirstWheel wheel;
  // Counts one step and leaves half a notch. ended() drops that half, so the next half notch
  // stands alone and the total is 1; had it been kept, the total would be 2.
  wheel.turned(true, -1.5, ScrollUnit::Notches);
  wheel.ended();
  wheel.turned(true, -0.5, ScrollUnit::Notches);
  EXPECT_EQ(wheel.answered(true), 1);
}

TEST(Zoom, WheelStepsWalkTheLevels) {
  EXPECT_DOUBLE_EQ(zoom_after_steps(0, 1.0), 1.0);
  // Two steps up pass 1.1 and reach 1.25; three down from 1.0 pass 0.9 and 0.8 and reach 0.75.
  // Counts beyond the last step stop there.
  EXPECT_DOUBLE_EQ(zoom_after_steps(2, 1.0), 1.25);
  EXPECT_DOUBLE_EQ(zoom_after_steps(-3, 1.0), 0.75);
  EXPECT_DOUBLE_EQ(zoom_after_steps(40, 1.0), 5.0);
  EXPECT_DOUBLE_EQ(zoom_after_steps(-40, 1.0), 0.25);
}

}  // namespace
}  // namespace veloran::shell
