/*
 * Turns untrusted or oddly encoded bytes into text that can be decoded, cut, escaped or compared.
 * The functions keep no state; each returns a new value and reads its input left to right. UTF-8
 * work rests on one scanner that measures a sequence or its broken part; repair and validation
 * both walk the text by its answer. Decoding to code points does no checking of its own, so the
 * functions that need code points repair the text first. Markup is to be escaped before it is cut,
 * since the cut looks for whole entities.
 */
#include "core/text.hpp"

#include <cstdint>

namespace veloran::text {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// ASCII only and independent of the locale, so bytes of multi-byte characters pass through
// unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the well-formed UTF-8 sequence at `s[i]`, or the length of its maximal ill-formed
// subpart negated (at least -1).
int utf8_sequence(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  int need = 0;
  // The range allowed for the next byte. Some lead bytes narrow it for the second byte: E0 and F0
  // to refuse overlong forms, ED to refuse surrogates, F4 to refuse values above U+10FFFF.
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Stray continuation bytes, C0 and C1 (always overlong) and F5 upwards can start no sequence.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    // The k bytes before this one were good, so they form the broken part and the offending byte
    // is read afresh as a possible start. E2 82 41 stops at k = 2 and gives -2, leaving 41 to be
    // read as "A".
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<std::uint8_t>(s[i + k]);
    if (b < lo || b > hi) return -k;
    // The narrowed range holds for the second byte only.
    lo = 0x80;
    hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 15]);
  }
  return out;
}

std::u32string to_code_points(std::string_view in) {
  // decode_utf8_at trusts lead and continuation bytes, so the text must be repaired before the
  // loop.
  const std::string valid = utf8_sanitize(in);
  std::u32string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto [cp, len] = decode_utf8_at(valid, i);
    out += cp;
    i += len;
  }
  return out;
}

// Decodes once, so "%2541" gives "%41". The result is raw bytes, which may hold NUL or ill-formed
// UTF-8, and "+" stays "+".
std::string percent_decode(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '%' && i + 2 < in.size()) {
      const int h = hex_digit_value(in[i + 1]);
      const int l = hex_digit_value(in[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(in[i]);
  }
  return out;
}

std::string utf8_sanitize(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    const int n = utf8_sequence(in, i);
    if (n > 0) {
      out.append(in.substr(i, static_cast<std::size_t>(n)));
      i += static_cast<std::size_t>(n);
    } else {
      // U+FFFD takes three bytes, so the result can be longer than the input.
      out.append("\xEF\xBF\xBD");
      i += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view in) {
  std::size_t i = 0;
  while (i < in.size()) {
    const int n = utf8_sequence(in, i);
    if (n <= 0) return false;
    i += static_cast<std::size_t>(n);
  }
  return true;
}

std::string fill_template(
    std::string_view tpl,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(tpl.size());
  std::size_t i = 0;
  while (i < tpl.size()) {
    bool filled = false;
    if (tpl[i] == '@') {
      for (const auto& [name, value] : values) {
        const std::size_t end = i + 1 + name.size();
        if (end < tpl.size() && tpl[end] == '@' && tpl.substr(i + 1, name.size()) == name) {
          out.append(value);
          // Continues behind the closing "@", so that "@" cannot open another placeholder. When a
          // name is listed twice, its first value wins.
          i = end + 1;
          filled = true;
          break;
        }
      }
    }
    if (!filled) out.push_back(tpl[i++]);
  }
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // An empty text is found at every position, so the loop below would never end.
  if (from.empty()) return text;
  // The search resumes after the inserted text; replacing "a" with "aa" would otherwise find its
  // own output for ever.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view s, std::size_t i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  // The length comes from the lead byte alone, and i must lie inside the text.
  std::size_t len = b0 >= 0xf0 ? 4 : b0 >= 0xe0 ? 3 : 2;
  if (i + len > s.size()) return {0xFFFD, 1};
  // The mask keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for lengths 2, 3 and 4.
  // E2 80 A6 gives 0x2, then 0x80, then 0x2026.
  char32_t cp = b0 & (0x7f >> len);
  for (std::size_t k = 1; k < len; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
  return {cp, len};
}

namespace {

constexpr std::string_view kEllipsis = "\u2026";

// Where a text longer than `max_bytes` is cut to leave room for the ellipsis: on the first byte
// of the character that would be split.
std::size_t cut_point(std::string_view text, std::size_t max_bytes) {
  // Unsigned arithmetic: a max_bytes below 3 would wrap round. Both callers return early when the
  // text fits, so text[end] is always inside it.
  std::size_t end = max_bytes - kEllipsis.size();
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

}  // namespace

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  return std::string(text.substr(0, cut_point(text, max_bytes))) + std::string(kEllipsis);
}

std::string cut_markup(std::string_view markup, std::size_t max_bytes) {
  if (markup.size() <= max_bytes) return std::string(markup);
  std::size_t end = cut_point(markup, max_bytes);
  // Back to the "&" of an entity the cut would split.
  if (const auto amp = markup.rfind('&', end == 0 ? 0 : end - 1);
      end > 0 && amp != std::string_view::npos && markup.find(';', amp) >= end) {
    // An entity is split when its ";" lies at or after the cut. "ab&amp;cdef" with max_bytes 8 is
    // first cut at 5, inside the entity whose ";" is at 6, so the cut moves back to 2 and the
    // result is "ab…".
    end = amp;
  }
  return std::string(markup.substr(0, end)) + std::string(kEllipsis);
}

bool is_hidden_or_reordering(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0x200e || c == 0x200f ||
         (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069) || c == 0xfeff;
}

// Tabs and line breaks are controls too and go without a space in their place: "a", newline, "b"
// becomes "ab".
std::string without_hidden_or_reordering(std::string_view text) {
  const std::string valid = utf8_sanitize(text);
  std::string out;
  for (std::size_t i = 0; i < valid.size();) {
    const auto [c, length] = decode_utf8_at(valid, i);
    if (!is_hidden_or_reordering(c)) out.append(valid, i, length);
    i += length;
  }
  return out;
}

std::string without_nul(std::string_view text) {
  std::string out(text);
  std::erase(out, '\0');
  return out;
}

std::string origin_of(std::string_view address) {
  const auto sep = address.find("://");
  if (sep == std::string_view::npos || sep == 0) return "null";
  const std::string_view scheme = address.substr(0, sep);
  for (char c : scheme) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.';
    if (!ok) return "null";
  }
  std::string_view authority = address.substr(sep + 3);
  // The authority must end here before "@" is sought, or an "@" in the path or query would be
  // taken for the end of the user part. A backslash ends it as "/" does.
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  if (authority.empty() || authority.front() == ':') return "null";
  std::string out;
  for (char c : scheme) out.push_back(lower(c));
  out += "://";
  for (char c : authority) out.push_back(lower(c));
  return out;
}

// Not idempotent: an "&" that already begins an entity is escaped again, so "&lt;" becomes
// "&amp;lt;". Apply it once to plain text.
std::string markup_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string script_string_body(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Unsigned, so bytes from 0x80 up are neither taken for controls nor give a negative index into
  // the digits.
  for (const unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out.push_back(kHexDigits[c >> 4]);
      out.push_back(kHexDigits[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

}  // namespace veloran::text
