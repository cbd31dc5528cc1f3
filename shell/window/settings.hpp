#pragma once
// The application's own settings file: a small JSON object in the user's configuration folder,
// one per variant. Today it holds the page zoom ("zoom": 1.25). Reading it never fails: a file
// that is missing gives the defaults, and one that cannot be used gives the defaults and says
// why, once. Keys this version does not know are kept and written back, so that a file a later
// version wrote keeps what it added.
#include <chrono>
#include <cstddef>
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

// The settings file at `path`, read as a file of ours: opened without waiting (a pipe in its
// place has no writer to wait for), refused unless it is a regular file (a link is followed to
// what it names, so a link to a device is refused too), read no further than kSettingsMaxBytes
// and one byte, and parsed as above. A file that is not there is no problem.
ParsedSettings read_settings(const std::string& path);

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

}  // namespace veloran::shell
