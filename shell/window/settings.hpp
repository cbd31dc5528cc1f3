#pragma once
// The application's own settings file: a small JSON object in the user's configuration folder,
// one per variant. Today it holds the page zoom ("zoom": 1.25). Reading it never fails: a file
// that is missing gives the defaults, and one that cannot be used gives the defaults and says
// why, once. Keys this version does not know are kept and written back, so that a file a later
// version wrote keeps what it added.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/window/zoom.hpp"

namespace veloran::shell {

struct Settings {
  double zoom = kDefaultZoom;
};

// A larger file is not read: it is not one of ours. Nor is one nested deeper (a later version's
// settings nest a level or two).
inline constexpr std::size_t kSettingsMaxBytes = 64 * 1024;
inline constexpr std::size_t kSettingsMaxDepth = 64;

struct SettingsFile {
  Settings settings;
  nlohmann::json kept = nlohmann::json::object();  // the keys this version does not read
};

struct ParsedSettings {
  SettingsFile file;
  std::string problem;  // what was wrong with the text, empty when nothing was
};

// The settings a file's text gives. A text that is not a JSON object, is larger or nested deeper
// than the limits, or would not fit in kSettingsMaxBytes once written back (settings_text) gives
// the defaults; a value of the wrong type or out of range gives that setting's default and keeps
// the rest.
ParsedSettings parse_settings(std::string_view text);

// What a settings store holds, as it read it.
struct StoredSettings {
  std::optional<std::string> text;  // none: nothing kept yet, or a problem
  std::string problem;              // why the store could not read it, empty when it could
};

// The settings a store's text gives (parse_settings), or the defaults and why.
ParsedSettings parse_stored(const StoredSettings& stored);

// Where the settings are kept between runs, as the back end keeps them: the whole text read at
// once (no more than a limit, and only from a place of its own: a back end that keeps them in a
// file reads a regular file only, and never waits for one), and written at once, so that a reader
// never sees half of it.
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The text kept, of at most `most` bytes.
  virtual StoredSettings read(std::size_t most) = 0;
  // Keeps `text` in place of what was kept; why it could not, when it could not.
  virtual std::optional<std::string> write(const std::string& text) = 0;
  // Names the place in warnings (a file's path).
  virtual std::string where() const = 0;
};

// The text to write: the settings and the kept keys, one compact JSON object ending with a
// newline, never larger than kSettingsMaxBytes (kept keys that would make it larger are left out,
// so that what is written always reads back).
std::string settings_text(const SettingsFile& file);

// The one line that says why a settings file was not used.
std::string settings_warning(std::string_view path, std::string_view problem);

// When changed settings are written. A change waits for the changes after it until none has come
// for kSettingsQuiet, so that a burst of zoom keys (or a held key's repeats) is one write, yet no
// longer than kSettingsLongestWait after the first change that waits: the file is written a few
// times a second at most, and soon after the changes stop. What waits is written when the
// program quits.
inline constexpr std::chrono::milliseconds kSettingsQuiet{400};
inline constexpr std::chrono::milliseconds kSettingsLongestWait{2000};

class SettingsWrites {
 public:
  using Clock = std::chrono::steady_clock;

  // A setting changed at `now`: when the write is due (the caller's one timer is set for then,
  // in place of the one it had).
  Clock::time_point changed(Clock::time_point now);
  // Takes the waiting write, if there is one: the timer ran out, or the program quits. Nothing
  // waits afterwards.
  bool take();
  bool waiting() const { return first_.has_value(); }

 private:
  std::optional<Clock::time_point> first_;  // the first change that waits
};

// The application's settings over its store: read once, at the start (a text that cannot be used
// gives the defaults and one warning), and written back, keeping the keys this version does not
// read, when the changes pause (SettingsWrites). The back end holds the one timer.
class KeptSettings {
 public:
  struct Reports {
    std::function<void(const std::string&)> warning;  // a text not used, a write that failed
    std::function<void(const std::string&)> written;  // a write, for a test build's log
  };
  KeptSettings(std::unique_ptr<SettingsStore> store, Reports reports);
  KeptSettings(const KeptSettings&) = delete;
  KeptSettings& operator=(const KeptSettings&) = delete;
  // What waits is written.
  ~KeptSettings();

  const Settings& settings() const { return file_.settings; }
  // The zoom changed to `level` at `now`: when the write is due (the back end's timer, in place
  // of the one it had), or none when the level is the one kept.
  std::optional<SettingsWrites::Clock::time_point> set_zoom(double level,
                                                            SettingsWrites::Clock::time_point now);
  // The timer ran out, or the program quits: what waits is written now.
  void flush();

 private:
  std::unique_ptr<SettingsStore> store_;
  Reports reports_;
  SettingsFile file_;
  SettingsWrites writes_;
};

}  // namespace veloran::shell
