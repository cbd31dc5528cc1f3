/*
 * Turns a settings text into values and back, without touching the disk itself. Parsing starts
 * from the defaults and replaces only what proves usable, putting the reason for a refusal in
 * `problem`; keys it does not read travel in `kept` until they are written again.
 */
#include "shell/settings.hpp"

#include <cstdio>

namespace veloran::shell {
namespace {

constexpr const char* kZoom = "zoom";

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

ParsedSettings parse_settings(std::string_view text) {
  ParsedSettings out;
  if (text.size() > kSettingsMaxBytes) {
    out.problem = "larger than " + std::to_string(kSettingsMaxBytes / 1024) + " KiB";
    return out;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    out.problem = "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    return out;
  } catch (const nlohmann::json::out_of_range&) {
    // Well-formed JSON can still hold a number no double can, such as 1e999; the library throws
    // out_of_range for it, not parse_error.
    out.problem = "a number in it is too large";
    return out;
  }
  if (!doc.is_object()) {
    out.problem = "not a JSON object";
    return out;
  }
  if (const auto zoom = doc.find(kZoom); zoom != doc.end()) {
    if (!zoom->is_number()) {
      out.problem = "\"zoom\" is not a number";
    } else if (const double level = zoom->get<double>(); !zoom_in_range(level)) {
      out.problem = "\"zoom\" " + number_text(level) + " is outside " +
                    number_text(zoom_levels().front()) + " to " + number_text(zoom_levels().back());
    } else {
      out.file.settings.zoom = level;
    }
    // Goes for a refused zoom too, so `kept` holds only unread keys. This must come last, since
    // erasing invalidates the iterator.
    doc.erase(zoom);
  }
  out.file.kept = std::move(doc);
  return out;
}

std::string settings_text(const SettingsFile& file) {
  nlohmann::json doc = file.kept.is_object() ? file.kept : nlohmann::json::object();
  doc[kZoom] = file.settings.zoom;
  return doc.dump(2) + "\n";
}

std::string settings_warning(std::string_view path, std::string_view problem) {
  return "settings file " + std::string(path) + ": " + std::string(problem) +
         "; the defaults apply";
}

}  // namespace veloran::shell
