#include "shell/window/settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace veloran::shell {
namespace {

constexpr const char* kZoom = "zoom";

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string larger_than_limit() {
  return "larger than " + std::to_string(kSettingsMaxBytes / 1024) + " KiB";
}

// Whether the text's arrays and objects nest deeper than `most`. It is judged before the text is
// parsed: copying and writing a JSON value go down one call per level. Brackets in strings do
// not count; a text that is not JSON at all is refused by the parser afterwards.
bool nested_deeper_than(std::string_view text, std::size_t most) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > most) return true;
    } else if ((c == '}' || c == ']') && depth > 0) {
      --depth;
    }
  }
  return false;
}

// One line of compact JSON: the kept keys with the zoom among them.
std::string text_of(const nlohmann::json& kept, double zoom) {
  nlohmann::json doc = kept.is_object() ? kept : nlohmann::json::object();
  doc[kZoom] = zoom;
  return doc.dump() + "\n";
}

// Levels closer than this are the one kept: no write.
constexpr double kSameLevel = 1e-6;

}  // namespace

ParsedSettings parse_settings(std::string_view text) {
  ParsedSettings out;
  if (text.size() > kSettingsMaxBytes) {
    out.problem = larger_than_limit();
    return out;
  }
  if (nested_deeper_than(text, kSettingsMaxDepth)) {
    out.problem = "nested deeper than " + std::to_string(kSettingsMaxDepth) + " levels";
    return out;
  }
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    out.problem = "not valid JSON (at byte " + std::to_string(e.byte) + ")";
    return out;
  } catch (const nlohmann::json::out_of_range&) {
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
    doc.erase(zoom);
  }
  // Written back, numbers may take more room than they did ("1e5" is "100000.0"): a file whose
  // text would no longer read back is not one of ours either.
  if (text_of(doc, out.file.settings.zoom).size() > kSettingsMaxBytes) {
    return {{}, larger_than_limit() + " once written back"};
  }
  out.file.kept = std::move(doc);
  return out;
}

ParsedSettings parse_stored(const StoredSettings& stored) {
  if (!stored.problem.empty()) return {{}, stored.problem};
  if (!stored.text) return {};
  return parse_settings(*stored.text);
}

std::string settings_text(const SettingsFile& file) {
  std::string text = text_of(file.kept, file.settings.zoom);
  // Only a zoom with more digits than the one read can push a file read within the limit over it.
  if (text.size() > kSettingsMaxBytes) text = text_of(nlohmann::json::object(), file.settings.zoom);
  return text;
}

std::string settings_warning(std::string_view path, std::string_view problem) {
  return "settings file " + std::string(path) + ": " + std::string(problem) +
         "; the defaults apply";
}

SettingsWrites::Clock::time_point SettingsWrites::changed(Clock::time_point now) {
  if (!first_) first_ = now;
  return std::min(now + kSettingsQuiet, *first_ + kSettingsLongestWait);
}

bool SettingsWrites::take() { return std::exchange(first_, std::nullopt).has_value(); }

KeptSettings::KeptSettings(std::unique_ptr<SettingsStore> store, Reports reports)
    : store_(std::move(store)), reports_(std::move(reports)) {
  ParsedSettings read = parse_stored(store_->read(kSettingsMaxBytes));
  if (!read.problem.empty() && reports_.warning) {
    reports_.warning(settings_warning(store_->where(), read.problem));
  }
  file_ = std::move(read.file);
}

KeptSettings::~KeptSettings() { flush(); }

std::optional<SettingsWrites::Clock::time_point> KeptSettings::set_zoom(
    double level, SettingsWrites::Clock::time_point now) {
  if (std::abs(level - file_.settings.zoom) < kSameLevel) return std::nullopt;
  file_.settings.zoom = level;
  return writes_.changed(now);
}

void KeptSettings::flush() {
  if (!writes_.take()) return;
  if (const auto failed = store_->write(settings_text(file_))) {
    if (reports_.warning) {
      reports_.warning("settings file " + store_->where() + " not written: " + *failed);
    }
    return;
  }
  if (reports_.written) reports_.written("zoom written: " + number_text(file_.settings.zoom));
}

}  // namespace veloran::shell
