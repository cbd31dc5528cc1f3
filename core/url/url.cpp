/*
 * Turns URL text into a Url record and writes that record back out as text. Parsing is a state
 * machine that walks the cleaned input byte by byte, gathers text in a shared buffer and stores
 * finished pieces in the Url. Bracketed hosts go to the IPv6 parser; other hosts of special
 * schemes are percent-decoded, put through IDNA and, if they end in a number, read as IPv4. Single
 * components run through the same machine, started in a chosen state. The accessors work from the
 * stored parts and parse nothing, except for the origin of a blob URL.
 */
#include "core/url/url.hpp"

#include <unicode/bytestream.h>
#include <unicode/idna.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "core/fatal.hpp"
#include "core/text.hpp"

namespace veloran::url {
namespace {

// Input bytes are widened through unsigned char to 0..255 before they are compared with this, so
// -1 cannot be mistaken for a byte, not even NUL or 0xFF.
constexpr int kEof = -1;

// The predicates take int so that kEof, like a byte outside ASCII, simply answers false. Loops
// such as the hex reader in parse_ipv6 rely on that to stop at the end of input.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
bool is_ascii_hex(int c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_ascii_alnum(int c) { return is_ascii_alpha(c) || is_ascii_digit(c); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Control characters, DEL and the bytes of multi-byte UTF-8 sequences belong to every set; the
// switch adds printable ASCII. Only Component holds '%', so with the other sets an escape already
// in the input survives: "%20" stays "%20", while Component gives "%2520".
bool in_encode_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7e) return true;
  auto any_of = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != chars.npos;
  };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return any_of(" \"<>`");
    case EncodeSet::Query:
      return any_of(" \"#<>");
    case EncodeSet::SpecialQuery:
      return any_of(" \"#<>'");
    case EncodeSet::Path:
      return any_of(" \"#<>?^`{}");
    case EncodeSet::Userinfo:
      return any_of(" \"#<>?^`{}/:;=@[\\]|");
    case EncodeSet::Component:
      return any_of(" \"#<>?^`{}/:;=@[\\]|$%&+,");
  }
  return false;
}

// Writes a byte as it is or as '%' and two upper-case hex digits: a space (0x20) becomes "%20"
// from the high nibble 2 and the low nibble 0.
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_encode_set(c, set)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

// The characters refused even in the host of a non-special scheme. '%' is absent because such a
// host may carry percent escapes.
bool is_forbidden_host_char(char32_t c) {
  switch (c) {
    case 0:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Applied after percent-decoding and IDNA, so a '%' still present here is a literal one and is
// refused, as are the remaining control characters.
bool is_forbidden_domain_char(char32_t c) {
  return is_forbidden_host_char(c) || c <= 0x1f || c == '%' || c == 0x7f;
}

// ---- Domains -------------------------------------------------------------------------------

bool ends_in_number(std::string_view domain) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = domain.find('.', start);
    parts.push_back(domain.substr(start, dot == domain.npos ? domain.npos : dot - start));
    if (dot == domain.npos) break;
    start = dot + 1;
  }
  // One trailing dot is tolerated, so "1.2.3.4." still ends in the number 4. An empty domain has a
  // single empty part and no number.
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  // A last part made of digits commits the host to the IPv4 parser even if that then fails: "1.09"
  // ends in a number, 09 is not octal, so the host is rejected and not kept as a name.
  if (!last.empty() &&
      std::all_of(last.begin(), last.end(), [](char c) { return is_ascii_digit(c); }))
    return true;
  // A bare "0x" counts too, since all_of over nothing is true; parse_ipv4_number reads it as 0.
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    return std::all_of(last.begin() + 2, last.end(), [](char c) { return is_ascii_hex(c); });
  }
  return false;
}

// Unicode's IDNA processing (UTS #46) as the URL standard sets it: nontransitional, with the
// bidi and joiner rules, without the hyphen and DNS length rules, and without STD3's ASCII rules.
const icu::IDNA& uts46() {
  // A function-local static is built once, on first use, and its initialisation is thread-safe.
  // Every later call reuses the same instance.
  static const std::unique_ptr<const icu::IDNA> kIdna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<const icu::IDNA> idna(icu::IDNA::createUTS46Instance(
        UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
            UIDNA_NONTRANSITIONAL_TO_UNICODE,
        status));
    if (U_FAILURE(status) || idna == nullptr) fatal("ICU's IDNA processing is unavailable");
    return idna;
  }();
  return *kIdna;
}

// The errors of the processing that the URL standard leaves out (CheckHyphens and
// VerifyDnsLength are false).
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The labels of a domain, split at its ASCII dots.
std::vector<std::string_view> labels_of(std::string_view domain) {
  // Empty labels are kept: "a..b" gives "a", "" and "b", and an empty domain gives one empty
  // label, so the result has at least one entry. The views point into `domain` and must not
  // outlive it.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = domain.find('.', start);
    out.push_back(domain.substr(start, dot == domain.npos ? domain.npos : dot - start));
    if (dot == domain.npos) return out;
    start = dot + 1;
  }
}

// The prefix is matched in either case because this test sees the domain before it is lower-cased.
bool starts_with_ace_prefix(std::string_view label) {
  return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') &&
         (label[1] == 'n' || label[1] == 'N') && label[2] == '-' && label[3] == '-';
}

// The cast matters where char is signed: a byte such as 0xC3 would otherwise be negative and pass
// as ASCII.
bool is_ascii_text(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// An ASCII domain none of whose labels starts with "xn--" only needs lower-casing.
bool needs_idna(std::string_view domain) {
  // An ASCII domain with an "xn--" label still takes the slow path, because its Punycode has to be
  // checked.
  const auto labels = labels_of(domain);
  return !is_ascii_text(domain) ||
         std::any_of(labels.begin(), labels.end(), starts_with_ace_prefix);
}

// The errors of a label that starts with "xn--" but is no valid Punycode: the URL standard keeps
// such a label as it stands (ICU 72 has no switch for that).
constexpr std::uint32_t kInvalidPunycode = UIDNA_ERROR_PUNYCODE | UIDNA_ERROR_INVALID_ACE_LABEL;

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// ICU's processing of `text`, a whole name or one label; the errors that count.
std::uint32_t to_ascii(std::string_view text, std::string& out, bool label) {
  // The sink appends to `out`, so callers pass an empty string, and domain_to_ascii clears its own
  // before the second attempt.
  UErrorCode status = U_ZERO_ERROR;
  icu::IDNAInfo info;
  icu::StringByteSink<std::string> sink(&out);
  const icu::StringPiece piece(text.data(), static_cast<std::int32_t>(text.size()));
  if (label) {
    uts46().labelToASCII_UTF8(piece, sink, info, status);
  } else {
    uts46().nameToASCII_UTF8(piece, sink, info, status);
  }
  // A failure of the call itself is reported as all bits set. That includes bits outside
  // kInvalidPunycode, so callers reject the domain and do not take it for a label to keep.
  if (U_FAILURE(status)) return ~std::uint32_t{0};
  return static_cast<std::uint32_t>(info.getErrors()) & ~kIgnoredIdnaErrors;
}

// Expects text that is already percent-decoded. The whole name is processed first; only if bad
// Punycode is its sole problem is it redone label by label. The result is lower-case ASCII, not
// empty and free of forbidden characters.
Result<std::string, ParseError> domain_to_ascii(std::string_view domain_utf8) {
  std::string out;
  if (!needs_idna(domain_utf8)) {
    out = ascii_lower(domain_utf8);
  } else if (const std::uint32_t errors = to_ascii(domain_utf8, out, false); errors != 0) {
    if ((errors & ~kInvalidPunycode) != 0) return unexpected(ParseError::IdnaError);
    // Label by label, keeping the ASCII ones that are no valid Punycode as they stand.
    out.clear();
    for (const std::string_view label : labels_of(domain_utf8)) {
      std::string ascii;
      // The whole-name call does not say which label was at fault, so each one is run alone. A
      // label that fails is kept only if its sole errors are Punycode ones, it has the "xn--"
      // prefix and it is pure ASCII.
      if (const std::uint32_t e = to_ascii(label, ascii, true); e != 0) {
        const bool kept =
            (e & ~kInvalidPunycode) == 0 && starts_with_ace_prefix(label) && is_ascii_text(label);
        if (!kept) return unexpected(ParseError::IdnaError);
        ascii = ascii_lower(label);
      }
      out += ascii;
      out += '.';
    }
    // Drops the dot added after the last label. There is at least one label, so `out` is not empty
    // here.
    out.pop_back();
  }
  // A domain can become empty in the mapping, so this is tested on the result and not on the
  // input.
  if (out.empty()) return unexpected(ParseError::IdnaError);
  // Checked last because decoding and mapping can produce delimiters: "a%2Fb" arrives here as
  // "a/b" and must not put a slash into the stored host.
  for (char c : out) {
    if (is_forbidden_domain_char(static_cast<unsigned char>(c)))
      return unexpected(ParseError::InvalidDomainCharacter);
  }
  return out;
}

// ---- IP addresses --------------------------------------------------------------------------

constexpr std::uint64_t kTooBig = std::uint64_t{1} << 40;

// Reads one part of an IPv4 address as hex after 0x, octal after a leading 0, or decimal. "0x10"
// gives 16, "010" gives 8, a lone "0" is decimal zero and "0x" with no digits is 0. An empty part
// or a digit outside the radix gives nothing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view in) {
  if (in.empty()) return std::nullopt;
  int radix = 10;
  if (in.size() >= 2 && in[0] == '0' && (in[1] == 'x' || in[1] == 'X')) {
    in.remove_prefix(2);
    radix = 16;
  } else if (in.size() >= 2 && in[0] == '0') {
    in.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : in) {
    int d;
    if (radix == 16 && is_ascii_hex(c)) {
      d = text::hex_digit_value(c);
    } else if (c >= '0' && c < '0' + std::min(radix, 10)) {
      d = c - '0';
    } else {
      return std::nullopt;
    }
    // Clamping at 2^40 keeps long digit strings from wrapping: 2^40 * 16 + 15 still fits in 64
    // bits, and the clamped value is above the largest limit parse_ipv4 accepts, 2^32.
    value = std::min<std::uint64_t>(value * radix + d, kTooBig);
  }
  return value;
}

Result<std::string, ParseError> parse_ipv4(std::string_view in) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dot = in.find('.', start);
    parts.push_back(in.substr(start, dot == in.npos ? in.npos : dot - start));
    if (dot == in.npos) break;
    start = dot + 1;
  }
  // Ignores one trailing dot, as ends_in_number does. The size test keeps at least one part, which
  // numbers.back() below depends on.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return unexpected(ParseError::InvalidIpv4Address);
  std::vector<std::uint64_t> numbers;
  for (auto part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return unexpected(ParseError::InvalidIpv4Address);
    numbers.push_back(*n);
  }
  // Each number but the last stands for exactly one byte.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return unexpected(ParseError::InvalidIpv4Address);
  }
  // With k numbers the last one covers 5 - k bytes: for three numbers the limit is 2^16, for one
  // it is 2^32.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return unexpected(ParseError::InvalidIpv4Address);
  std::uint64_t address = numbers.back();
  // Number i goes into byte i from the top. For "1.2.3" that is 1 << 24 plus 2 << 16, added to the
  // 3 already there.
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 255);
    if (shift) out += '.';
  }
  return out;
}

// Takes the text between the brackets and returns the canonical form with the brackets put back.
// Pieces are stored from the left as they are read; once the end is known, those after "::" are
// moved to the right.
Result<std::string, ParseError> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < in.size() ? static_cast<unsigned char>(in[i]) : kEof;
  };
  const auto fail = unexpected(ParseError::InvalidIpv6Address);
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail;
    p += 2;
    // `compress` is the index of the first piece after the gap. Advancing `piece` as well leaves
    // one zero piece behind, so "::" stands for at least one zero.
    compress = ++piece;
  }
  while (at(p) != kEof) {
    // Input is left although all eight pieces are filled; this also keeps the writes to `address`
    // in bounds.
    if (piece == 8) return fail;
    if (at(p) == ':') {
      // A second "::" would make the length of both gaps ambiguous.
      if (compress != -1) return fail;
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && is_ascii_hex(at(p))) {
      value = value * 16 + text::hex_digit_value(at(p));
      ++p;
      ++length;
    }
    // A dot shows that the digits just read as hex begin an embedded IPv4 address, so they are
    // read again as decimal.
    if (at(p) == '.') {
      if (length == 0) return fail;
      p -= length;
      // The embedded address takes two pieces, so it can start at index 6 at the latest.
      if (piece > 6) return fail;
      int seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        // Each number after the first must follow a dot, and nothing may come after the fourth.
        if (seen > 0) {
          if (at(p) == '.' && seen < 4) {
            ++p;
          } else {
            return fail;
          }
        }
        if (!is_ascii_digit(at(p))) return fail;
        while (is_ascii_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            // A number that is already 0 cannot take another digit, so "01" is refused and not
            // read as octal.
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++seen;
        if (seen == 2 || seen == 4) ++piece;
      }
      if (seen != 4) return fail;
      // Leaves the outer loop before the store below, which would overwrite a piece with the hex
      // reading.
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" fails.
      if (at(p) == kEof) return fail;
    } else if (at(p) != kEof) {
      return fail;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress != -1) {
    // Moves the pieces behind the gap to the end, last one first. For "1::2", `compress` is 2 and
    // `piece` is 3, so one swap takes the 2 from index 2 to index 7 and leaves zeros between.
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail;
  }
  // Serialise, compressing the first longest run of two or more zero pieces.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison keeps the first of several equally long runs, and best_len starting at
    // 1 means a lone zero piece is not compressed.
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    // A run at the start needs both colons; later ones need only one, since the piece before has
    // already written its own.
    if (best == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string hex;
    unsigned v = address[i];
    // The loop body runs at least once, so a zero piece is written as "0"; there are no leading
    // zeros otherwise.
    do {
      hex.insert(hex.begin(), kHex[v & 15]);
      v >>= 4;
    } while (v);
    out += hex;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Brackets are tested before the scheme, so IPv6 works for special and non-special URLs alike. A
// non-special host is kept as given apart from encoding, without lower-casing or IPv4 reading.
Result<std::string, ParseError> parse_host(std::string_view in, bool not_special) {
  if (!in.empty() && in[0] == '[') {
    if (in.back() != ']' || in.size() < 2) return unexpected(ParseError::InvalidIpv6Address);
    return parse_ipv6(in.substr(1, in.size() - 2));
  }
  if (not_special) {
    for (char c : in) {
      if (is_forbidden_host_char(static_cast<unsigned char>(c)))
        return unexpected(ParseError::InvalidDomainCharacter);
    }
    return percent_encode(in, EncodeSet::C0Control);
  }
  // Decoding precedes the IDNA step, so "ex%61mple" and "example" end up as the same host.
  auto ascii = domain_to_ascii(text::percent_decode(in));
  if (!ascii) return ascii;
  // Tested on the converted name, so digits that only become ASCII in the mapping are still read
  // as an address.
  if (ends_in_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

// ---- The parser ----------------------------------------------------------------------------

enum class State {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

// `normalized` accepts only the "C:" form; without it "C|" passes too, which the Path state
// rewrites to "C:".
bool is_windows_drive_letter(std::string_view s, bool normalized = false) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || (!normalized && s[1] == '|'));
}

// The two characters must end the input or be followed by a delimiter: "C:/x" qualifies, "C:x"
// does not.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool is_single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && (s[2] == 'e' || s[2] == 'E'));
}

// Each dot may be written as "%2e": length 4 is one plain and one escaped dot, length 6 is two
// escaped ones.
bool is_double_dot(std::string_view s) {
  auto dot = [](std::string_view p) { return is_single_dot(p); };
  if (s == "..") return true;
  if (s.size() == 4)
    return (s[0] == '.' && dot(s.substr(1))) || (dot(s.substr(0, 3)) && s[3] == '.');
  if (s.size() == 6) return dot(s.substr(0, 3)) && dot(s.substr(3));
  return false;
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 && is_windows_drive_letter(url.path[0], true))
    return;
  if (!url.path.empty()) url.path.pop_back();
}

// Fills `url` from `raw`. With an override it starts in that state and handles one component of an
// existing record. Some of `url` may already be written when an error comes back: a host followed
// by a bad port is stored before the port fails.
Result<void, ParseError> run_parser(std::string_view raw, const Url* base, Url& url,
                                    std::optional<State> override) {
  std::string input;
  input.reserve(raw.size());
  {
    std::string_view trimmed = raw;
    // Surrounding spaces and control characters are dropped only when parsing a whole URL; a
    // single component keeps them.
    if (!override) {
      while (!trimmed.empty() && static_cast<unsigned char>(trimmed.front()) <= 0x20)
        trimmed.remove_prefix(1);
      while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) <= 0x20)
        trimmed.remove_suffix(1);
    }
    for (char c : text::utf8_sanitize(trimmed)) {
      // Tabs and line breaks vanish wherever they stand, so all positions below refer to `input`
      // and not to `raw`.
      if (c != '\t' && c != '\n' && c != '\r') input += c;
    }
  }

  State state = override.value_or(State::SchemeStart);
  std::string buffer;
  // These live outside the loop because they span many bytes: an '@' already met, being inside an
  // IPv6 bracket, and the ':' that starts the password.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto n = static_cast<std::ptrdiff_t>(input.size());
  auto at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < n ? static_cast<unsigned char>(input[i]) : kEof;
  };
  auto from = [&](std::ptrdiff_t p) {
    return p < n ? std::string_view(input).substr(p) : std::string_view();
  };

  // Each turn handles the byte at p, including one turn with kEof at p == n. A state that does --p
  // hands the same byte to the next state; at the end this also lifts p below n, so the new state
  // gets to see kEof before the loop stops.
  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::SchemeStart:
        if (is_ascii_alpha(c)) {
          buffer += to_lower(static_cast<char>(c));
          state = State::Scheme;
        } else if (!override) {
          // No letter at the start means no scheme; the byte is passed on to be read against the
          // base.
          state = State::NoScheme;
          --p;
        } else {
          return unexpected(ParseError::InvalidComponent);
        }
        break;

      case State::Scheme:
        if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(static_cast<char>(c));
        } else if (c == ':') {
          if (override) {
            // Changes the record cannot represent are ignored and still reported as success, with
            // `url` untouched: crossing between special and non-special, giving a URL with
            // credentials or a port the file scheme, or changing the scheme of a file URL with an
            // empty host.
            if (url.is_special() != is_special_scheme(buffer)) return {};
            if ((url.includes_credentials() || url.port_number) && buffer == "file") return {};
            if (url.scheme == "file" && url.host_record && url.host_record->empty()) return {};
          }
          url.scheme = buffer;
          if (override) {
            // A port that was explicit under the old scheme may be the default of the new one: 443
            // is dropped when http becomes https.
            if (url.port_number && url.port_number == default_port(url.scheme))
              url.port_number.reset();
            return {};
          }
          buffer.clear();
          if (url.scheme == "file") {
            state = State::File;
          } else if (url.is_special() && base && base->scheme == url.scheme) {
            state = State::SpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::SpecialAuthoritySlashes;
          } else if (at(p + 1) == '/') {
            // Steps over the first slash, so the next state looks at the byte after it: another
            // slash means an authority, anything else starts the path.
            state = State::PathOrAuthority;
            ++p;
          } else {
            url.opaque_path = true;
            url.opaque.clear();
            state = State::OpaquePath;
          }
        } else if (!override) {
          buffer.clear();
          state = State::NoScheme;
          // No colon came, so what looked like a scheme was relative text; the loop's ++p restarts
          // at the first byte.
          p = -1;
        } else {
          return unexpected(ParseError::InvalidComponent);
        }
        break;

      case State::NoScheme:
        if (!base) return unexpected(ParseError::RelativeUrlWithoutBase);
        // An opaque path has no segments to resolve against, so such a base supports only a new
        // fragment.
        if (base->opaque_path && c != '#')
          return unexpected(ParseError::RelativeUrlWithCannotBeABaseBase);
        if (base->opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment = "";
          state = State::Fragment;
        } else if (base->scheme != "file") {
          state = State::Relative;
          --p;
        } else {
          state = State::File;
          --p;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // With the scheme of the base repeated, only "//" introduces a host; "http:x" against an
        // http base is a relative path.
        if (c == '/' && at(p + 1) == '/') {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::Relative;
          --p;
        }
        break;

      case State::PathOrAuthority:
        if (c == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::Relative:
        // The scheme is copied first because is_special() on the next line depends on it.
        url.scheme = base->scheme;
        if (c == '/' || (url.is_special() && c == '\\')) {
          state = State::RelativeSlash;
        } else {
          url.user = base->user;
          url.pass = base->pass;
          url.host_record = base->host_record;
          url.port_number = base->port_number;
          url.path = base->path;
          url.query = base->query;
          // The end of input keeps the base's path and query, '?' replaces the query, '#' keeps
          // both, and other text drops the query and replaces the last segment: "c" against "/a/b"
          // gives "/a/c".
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::Path;
            --p;
          }
        }
        break;

      case State::RelativeSlash:
        if (url.is_special() && (c == '/' || c == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::Authority;
        } else {
          // A single slash keeps the base's authority but not its path, so "/x" starts again from
          // the root.
          url.user = base->user;
          url.pass = base->pass;
          url.host_record = base->host_record;
          url.port_number = base->port_number;
          state = State::Path;
          --p;
        }
        break;

      case State::SpecialAuthoritySlashes:
        state = State::SpecialAuthorityIgnoreSlashes;
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::Authority;
          --p;
        }
        break;

      case State::Authority:
        if (c == '@') {
          // A further '@' shows that the previous one belonged to the credentials. "a@b@h" gives
          // the user "a%40b"; Userinfo does not encode '%', so the inserted escape stays intact.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ':' separates user from password; later ones are encoded, so
            // "u:p:q@h" gives the password "p%3Aq".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.pass : url.user, static_cast<unsigned char>(b),
                           EncodeSet::Userinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return unexpected(ParseError::EmptyHost);
          // What is buffered since the last '@' is the host after all. Going back by its length
          // plus one lets ++p land on its first byte, which works because the buffer holds one
          // byte for each input byte.
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::Host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Host:
      case State::Hostname:
        // File hosts follow their own rules for an empty host and "localhost", so a component
        // parse is sent there.
        if (override && url.scheme == "file") {
          --p;
          state = State::FileHost;
        } else if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return unexpected(ParseError::EmptyHost);
          if (override == State::Hostname) return unexpected(ParseError::InvalidComponent);
          auto host = parse_host(buffer, !url.is_special());
          if (!host) return unexpected(host.error());
          url.host_record = std::move(*host);
          buffer.clear();
          state = State::Port;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          --p;
          if (url.is_special() && buffer.empty()) return unexpected(ParseError::EmptyHost);
          // Credentials or a port cannot remain on a URL whose host becomes empty.
          if (override && buffer.empty() && (url.includes_credentials() || url.port_number))
            return unexpected(ParseError::InvalidComponent);
          auto host = parse_host(buffer, !url.is_special());
          if (!host) return unexpected(host.error());
          url.host_record = std::move(*host);
          buffer.clear();
          state = State::PathStart;
          if (override) return {};
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::Port:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\') || override) {
          if (!buffer.empty()) {
            // Leading zeros are skipped and the length is limited to five digits before stoul, so
            // its value stays at or below 99999 and cannot overflow: "00080" is read as 80.
            std::size_t i = 0;
            while (i + 1 < buffer.size() && buffer[i] == '0') ++i;
            if (buffer.size() - i > 5) return unexpected(ParseError::InvalidPort);
            unsigned long value = std::stoul(buffer.substr(i));
            if (value > 65535) return unexpected(ParseError::InvalidPort);
            auto port = static_cast<std::uint16_t>(value);
            // A default port is stored as none, which lets href(), host() and origin() print the
            // port whenever one is present.
            if (default_port(url.scheme) == port) {
              url.port_number.reset();
            } else {
              url.port_number = port;
            }
            buffer.clear();
          } else if (override == State::Port) {
            return unexpected(ParseError::InvalidPort);
          }
          if (override) return {};
          state = State::PathStart;
          --p;
        } else {
          return unexpected(ParseError::InvalidPort);
        }
        break;

      case State::File:
        url.scheme = "file";
        url.host_record = "";
        if (c == '/' || c == '\\') {
          state = State::FileSlash;
        } else if (base && base->scheme == "file") {
          url.host_record = base->host_record;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          } else if (c != kEof) {
            url.query.reset();
            // A reference that names a drive replaces the whole base path and not just its last
            // segment.
            if (!starts_with_windows_drive_letter(from(p))) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::Path;
            --p;
          }
        } else {
          state = State::Path;
          --p;
        }
        break;

      case State::FileSlash:
        if (c == '/' || c == '\\') {
          state = State::FileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host_record = base->host_record;
            if (!starts_with_windows_drive_letter(from(p)) && !base->path.empty() &&
                is_windows_drive_letter(base->path[0], true))
              url.path.push_back(base->path[0]);
          }
          state = State::Path;
          --p;
        }
        break;

      case State::FileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!override && is_windows_drive_letter(buffer)) {
            state = State::Path;  // the buffer is kept: it becomes the first path segment
          } else if (buffer.empty()) {
            url.host_record = "";
            if (override) return {};
            state = State::PathStart;
          } else {
            auto host = parse_host(buffer, !url.is_special());
            if (!host) return unexpected(host.error());
            if (*host == "localhost") host->clear();
            url.host_record = std::move(*host);
            if (override) return {};
            buffer.clear();
            state = State::PathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::PathStart:
        if (url.is_special()) {
          state = State::Path;
          if (c != '/' && c != '\\') --p;
        } else if (!override && c == '?') {
          url.query = "";
          state = State::Query;
        } else if (!override && c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c != kEof) {
          state = State::Path;
          if (c != '/') --p;
        } else if (override && !url.host_record) {
          url.path.emplace_back();
        }
        break;

      case State::Path: {
        bool slash = c == '/' || (url.is_special() && c == '\\');
        // For a component '?' and '#' do not end the path; they reach append_encoded and become
        // "%3F" and "%23".
        if (c == kEof || slash || (!override && (c == '?' || c == '#'))) {
          if (is_double_dot(buffer)) {
            shorten_path(url);
            // A final dot segment leaves a trailing slash: "/a/b/.." drops "b" and adds an empty
            // segment, giving "/a/". With a slash after it, the next segment supplies that.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot(buffer)) {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer))
              buffer[1] = ':';
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::Query;
          } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        }
        break;
      }

      case State::OpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::Query;
        } else if (c == '#') {
          url.fragment = "";
          state = State::Fragment;
        } else if (c == ' ') {
          int next = at(p + 1);
          // Only the space directly before '?' or '#' is encoded, so the path does not end in a
          // bare space: "a:b ?q" stores "b%20".
          url.opaque += (next == '?' || next == '#') ? "%20" : " ";
        } else if (c != kEof) {
          append_encoded(url.opaque, static_cast<unsigned char>(c), EncodeSet::C0Control);
        }
        break;

      case State::Query:
        // For a component '#' is part of the query and is encoded as "%23" with the rest of the
        // buffer.
        if ((!override && c == '#') || c == kEof) {
          if (!url.query) url.query.emplace();
          // Special schemes also encode the apostrophe, as "%27".
          auto set = url.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
          for (char b : buffer) append_encoded(*url.query, static_cast<unsigned char>(b), set);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::Fragment:
        if (c != kEof) {
          if (!url.fragment) url.fragment.emplace();
          append_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
        }
        break;
    }
    if (p >= n) break;
  }
  return {};
}

// Each segment brings its own slash, so no segments give "" and one empty segment gives "/".
std::string serialize_path(const Url& url) {
  if (url.opaque_path) return url.opaque;
  std::string out;
  for (const auto& segment : url.path) {
    out += '/';
    out += segment;
  }
  return out;
}

}  // namespace

std::string_view error_name(ParseError e) {
  switch (e) {
    case ParseError::EmptyHost:
      return "EmptyHost";
    case ParseError::IdnaError:
      return "IdnaError";
    case ParseError::InvalidPort:
      return "InvalidPort";
    case ParseError::InvalidIpv4Address:
      return "InvalidIpv4Address";
    case ParseError::InvalidIpv6Address:
      return "InvalidIpv6Address";
    case ParseError::InvalidDomainCharacter:
      return "InvalidDomainCharacter";
    case ParseError::RelativeUrlWithoutBase:
      return "RelativeUrlWithoutBase";
    case ParseError::RelativeUrlWithCannotBeABaseBase:
      return "RelativeUrlWithCannotBeABaseBase";
    case ParseError::Overflow:
      return "Overflow";
    case ParseError::InvalidComponent:
      return "InvalidComponent";
  }
  // Reached only for a value that is none of the listed enumerators.
  return "Unknown";
}

// Compares lower-case names only; the parser lower-cases a scheme before it asks.
bool is_special_scheme(std::string_view s) {
  return s == "ftp" || s == "file" || s == "http" || s == "https" || s == "ws" || s == "wss";
}

// "file" is special but has no default port, so a caller has to allow for an empty result.
std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  for (char c : input) append_encoded(out, static_cast<unsigned char>(c), set);
  return out;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host_record) {
    out += "//";
    if (includes_credentials()) {
      out += user;
      if (!pass.empty()) out += ":" + pass;
      out += '@';
    }
    out += *host_record;
    if (port_number) out += ":" + std::to_string(*port_number);
  } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
    out += "/.";
  }
  out += serialize_path(*this);
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse(pathname());
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (scheme == "ftp" || scheme == "http" || scheme == "https" || scheme == "ws" ||
      scheme == "wss") {
    std::string out = scheme + "://" + host_record.value_or("");
    if (port_number) out += ":" + std::to_string(*port_number);
    return out;
  }
  return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host() const {
  if (!host_record) return "";
  if (!port_number) return *host_record;
  return *host_record + ":" + std::to_string(*port_number);
}

std::string Url::hostname() const { return host_record.value_or(""); }

std::string Url::port() const { return port_number ? std::to_string(*port_number) : ""; }

std::string Url::pathname() const { return serialize_path(*this); }

// An empty query gives "" here although href() still prints its '?'; hash() treats an empty
// fragment the same way.
std::string Url::search() const { return query && !query->empty() ? "?" + *query : ""; }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : ""; }

// Works on a fresh Url, so a failed parse hands back only the error and no half-filled record.
Result<Url, ParseError> parse(std::string_view input, const Url* base) {
  Url url;
  auto r = run_parser(input, base, url, std::nullopt);
  if (!r) return unexpected(r.error());
  return url;
}

// Path segments, opaque path, query and fragment are appended to what `url` already holds, so a
// caller replacing one of them has to empty it first.
Result<void, ParseError> parse_into(std::string_view input, Url& url, Component component) {
  State state = State::SchemeStart;
  switch (component) {
    case Component::Scheme:
      state = State::SchemeStart;
      break;
    case Component::Host:
      state = State::Host;
      break;
    case Component::Hostname:
      state = State::Hostname;
      break;
    case Component::Port:
      state = State::Port;
      break;
    case Component::PathStart:
      state = State::PathStart;
      break;
    case Component::OpaquePath:
      state = State::OpaquePath;
      break;
    case Component::Query:
      state = State::Query;
      break;
    case Component::Fragment:
      state = State::Fragment;
      break;
  }
  // The base can be null because the states that read from it without a check are not reachable
  // from any of these starting states.
  return run_parser(input, nullptr, url, state);
}

}  // namespace veloran::url
