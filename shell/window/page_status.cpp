#include "shell/window/page_status.hpp"

#include <cmath>
#include <vector>

#include "core/permissions/permissions.hpp"
#include "core/text.hpp"
#include "core/url/url.hpp"
#include "core/workspace_origin.hpp"
#include "shell/bridge.hpp"

namespace veloran::shell {
namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

// The site of a parsed address: its host and port (the scheme is the mark's to tell), or for an
// address without a host its scheme alone (a data: address's text is the page's, not a name),
// "about:blank" in full.
std::string site_of(const url::Url& address) {
  const std::string origin = address.origin();
  if (origin != "null") {
    if (const auto parsed = url::parse(origin)) return parsed->host();
  }
  if (address.scheme == "about") return address.href();
  return address.scheme + ":";
}

// Percent escapes that spell characters beyond ASCII are shown as those characters, as browsers
// show them; an escape of an ASCII character ("%2F", "%20") stays, since it means something other
// than the character would, and so do escapes of what is not UTF-8 or would be hidden.
std::string unescape_non_ascii(std::string_view href) {
  std::string out;
  for (std::size_t i = 0; i < href.size();) {
    std::string bytes;
    std::size_t end = i;
    while (end + 2 < href.size() && href[end] == '%') {
      const int high = text::hex_digit_value(href[end + 1]);
      const int low = text::hex_digit_value(href[end + 2]);
      if (high < 8 || low < 0) break;
      bytes.push_back(static_cast<char>(high * 16 + low));
      end += 3;
    }
    if (bytes.empty()) {
      out.push_back(href[i++]);
      continue;
    }
    bool readable = text::is_valid_utf8(bytes);
    for (std::size_t j = 0; readable && j < bytes.size();) {
      const auto [c, length] = text::decode_utf8_at(bytes, j);
      readable = !text::is_hidden_or_reordering(c);
      j += length;
    }
    out += readable ? bytes : std::string(href.substr(i, end - i));
    i = end;
  }
  return out;
}

// The byte offset of each character of valid UTF-8, and the text's size last.
std::vector<std::size_t> character_starts(std::string_view s) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < s.size(); i += text::decode_utf8_at(s, i).second) {
    starts.push_back(i);
  }
  starts.push_back(s.size());
  return starts;
}

// `shown` in at most `max_chars` characters: the `keep` first bytes (the scheme and host) and the
// end, the middle given up; the end given up instead when the kept part leaves too little of it.
std::string shorten(const std::string& shown, std::size_t keep, std::size_t max_chars) {
  const std::vector<std::size_t> starts = character_starts(shown);
  const std::size_t count = starts.size() - 1;
  if (count <= max_chars) return shown;
  if (max_chars <= 1) return std::string(kEllipsis);
  std::size_t kept = 0;  // characters before `keep`
  while (kept < count && starts[kept] < keep) ++kept;
  // The end is worth showing when at least a quarter of the room is left for it.
  if (kept > 0 && kept + 1 + max_chars / 4 <= max_chars) {
    const std::size_t tail = max_chars - kept - 1;
    return shown.substr(0, starts[kept]) + std::string(kEllipsis) +
           shown.substr(starts[count - tail]);
  }
  return shown.substr(0, starts[max_chars - 1]) + std::string(kEllipsis);
}

}  // namespace

std::optional<OriginStrip> origin_strip(std::string_view address, bool certificate_verified,
                                        std::string_view workspace_origin,
                                        std::string_view local_prefix) {
  if (is_on_origin(address, workspace_origin)) return std::nullopt;
  if (bridge::SenderClassifier(local_prefix).classify(address).kind ==
      permissions::ExecutionContext::Local) {
    return std::nullopt;
  }
  const auto parsed = url::parse(address);
  if (!parsed)
    return OriginStrip{text::cut_utf8(text::without_hidden_or_reordering(address), 64), false};
  const auto origin = url::parse(parsed->origin());
  const bool https = origin && origin->scheme == "https";
  return OriginStrip{site_of(*parsed), https && certificate_verified};
}

std::string link_status(std::string_view address, std::size_t max_chars) {
  auto parsed = url::parse(address);
  if (!parsed) return shorten(text::without_hidden_or_reordering(address), 0, max_chars);
  parsed->user.clear();
  parsed->pass.clear();
  const std::string shown = unescape_non_ascii(parsed->href());
  // The scheme and host are what says where a link leads: they stay when the rest is cut.
  std::size_t keep = 0;
  if (parsed->host_record && !parsed->host_record->empty()) {
    keep = parsed->protocol().size() + 2 + parsed->host().size();
  }
  return shorten(shown, keep, max_chars);
}

WindowNote zoom_note(double level) {
  return {std::to_string(std::lround(level * 100)) + " %", std::chrono::milliseconds(1500)};
}

WindowNote full_screen_note(FullScreenBy by) {
  return {by == FullScreenBy::Window ? "Press F11 to exit full screen"
                                     : "Press Esc to exit full screen",
          std::chrono::milliseconds(4000)};
}

}  // namespace veloran::shell
