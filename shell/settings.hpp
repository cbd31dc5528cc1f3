#pragma once
// The application's own settings file: a small JSON object in the user's configuration folder,
// one per variant. Today it holds the page zoom ("zoom": 1.25). Reading it never fails: a file
// that is missing gives the defaults, and one that cannot be used gives the defaults and says
// why, once. Keys this version does not know are kept and written back, so that a file a later
// version wrote keeps what it added.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/zoom.hpp"

namespace veloran::shell {

struct Settings {
  double zoom = kDefaultZoom;
};

// A larger file is not read: it is not one of ours.
inline constexpr std::size_t kSettingsMaxBytes = 64 * 1024;

struct SettingsFile {
  Settings settings;
  nlohmann::json kept = nlohmann::json::object();  // the keys this version does not read
};

struct ParsedSettings {
  SettingsFile file;
  std::string problem;  // what was wrong with the text, empty when nothing was
};

// The settings a file's text gives. A text that is not a JSON object gives the defaults; a value
// of the wrong type or out of range gives that setting's default and keeps the rest.
ParsedSettings parse_settings(std::string_view text);

// The text to write: the settings and the kept keys, one JSON object ending with a newline.
std::string settings_text(const SettingsFile& file);

// The one line that says why a settings file was not used.
std::string settings_warning(std::string_view path, std::string_view problem);

}  // namespace veloran::shell
