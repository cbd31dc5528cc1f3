#pragma once
// Small text helpers shared by the portable core.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace veloran::text {

// The value of a hex digit, or -1 for any other character.
int hex_digit_value(char c);

// Bytes as lower-case hex, two digits each.
std::string hex_lower(std::span<const std::uint8_t> bytes);

// Percent-decodes `in`; a '%' not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view in);

// Replaces every ill-formed UTF-8 sequence with U+FFFD, one replacement per maximal subpart.
std::string utf8_sanitize(std::string_view in);

bool is_valid_utf8(std::string_view in);

// The code points of `in`, each ill-formed UTF-8 sequence read as U+FFFD as utf8_sanitize does.
std::u32string to_code_points(std::string_view in);

// The code point that starts at byte `i` of valid UTF-8, and its length in bytes; U+FFFD and 1
// for a sequence cut short by the end of the text.
std::pair<char32_t, std::size_t> decode_utf8_at(std::string_view s, std::size_t i);

// `text` cut to at most `max_bytes` bytes on a character boundary, ending in "…" when it was cut.
// `max_bytes` must leave room for the ellipsis (at least 3).
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

// The same for markup (text::markup_escaped's output): neither a character nor an entity such as
// "&amp;" is split.
std::string cut_markup(std::string_view markup, std::size_t max_bytes);

// Characters that would break a line or reorder what the user reads ("report\u202Efdp.exe"):
// C0 and C1 controls, the direction marks, embeddings, overrides and isolates, and the BOM.
bool is_hidden_or_reordering(char32_t c);

// `text` as valid UTF-8 (see utf8_sanitize) without those characters.
std::string without_hidden_or_reordering(std::string_view text);

// `text` without its NUL characters (U+0000), which C strings would take for its end.
std::string without_nul(std::string_view text);

// `tpl` with each "@NAME@" of `values` replaced by its value, in one pass: what a value brings in
// is never read as a placeholder itself. Other "@" texts stay as they are.
std::string fill_template(
    std::string_view tpl,
    std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// `text` with every occurrence of `from` replaced by `to`, left to right.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

// The origin ("scheme://host[:port]") of an absolute address, or "null" when the address has no
// host (data:, about:, file paths and the like).
std::string origin_of(std::string_view address);

// `text` with & < > " and ' written as entities, for HTML and the markup notification servers
// read.
std::string markup_escaped(std::string_view text);

// `text` as it may stand between the double quotes of a script's string literal, even in an HTML
// script element: quotes and backslashes escaped, controls and < > & written as \u escapes, all
// other bytes kept.
std::string script_string_body(std::string_view text);

}  // namespace veloran::text
