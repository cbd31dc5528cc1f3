/*
 * Parses version texts strictly and writes them back. The parser cuts the optional parts off from
 * the right, build metadata first and then the pre-release, checking the identifiers of each, and
 * only then splits what remains into three numbers. The first problem found is returned as an
 * error text, so a bad suffix is reported before a missing or malformed number.
 */
#include "core/semver.hpp"

#include <limits>

namespace veloran {
namespace {

bool is_ident_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// An empty text does not count as digits.
bool all_digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return !s.empty();
}

Result<std::uint64_t, std::string> parse_number(std::string_view part, std::string_view what) {
  if (part.empty()) return unexpected("empty " + std::string(what) + " version number");
  if (!all_digits(part))
    return unexpected("invalid character in " + std::string(what) + " version");
  if (part.size() > 1 && part[0] == '0') {
    return unexpected(std::string(what) + " version number has a leading zero");
  }
  std::uint64_t value = 0;
  for (char c : part) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value cannot wrap. With 1844674407370955161 read so far, a
    // digit 5 gives exactly the 64-bit maximum and passes, while a 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
      return unexpected(std::string(what) + " version number is too large");
    }
    value = value * 10 + digit;
  }
  return value;
}

// Checks a dot-separated identifier list; numeric identifiers may not have leading zeros when
// `numeric_strict` (pre-release), build metadata allows them.
Result<void, std::string> check_identifiers(std::string_view list, std::string_view what,
                                            bool numeric_strict) {
  if (list.empty()) return unexpected("empty " + std::string(what));
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = list.find('.', start);
    const std::string_view ident =
        list.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Catches doubled, leading and trailing dots: for "a." the second round starts at the end of
    // the list and finds an empty identifier.
    if (ident.empty()) return unexpected("empty identifier in " + std::string(what));
    for (char c : ident) {
      if (!is_ident_char(c)) return unexpected("invalid character in " + std::string(what));
    }
    // "0" passes and "01" is refused, but "01a" passes because it is not purely numeric.
    if (numeric_strict && all_digits(ident) && ident.size() > 1 && ident[0] == '0') {
      return unexpected("leading zero in " + std::string(what) + " identifier");
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

}  // namespace

// For a parsed version this gives back the original text, as leading zeros were refused and both
// suffixes are stored verbatim.
std::string SemVer::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<SemVer, std::string> parse_semver(std::string_view text) {
  if (text.empty()) return unexpected(std::string("empty version text"));
  SemVer v;
  std::string_view rest = text;
  // The plus is looked for before the dash because build metadata may contain dashes: "1.0.0+a-b"
  // has build "a-b" and no pre-release. A second plus ends up in the metadata and is refused there
  // as an invalid character.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    const std::string_view build = rest.substr(plus + 1);
    if (auto ok = check_identifiers(build, "build metadata", false); !ok) {
      return unexpected(std::move(ok).error());
    }
    v.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Cuts at the first dash; later ones belong to the pre-release, so "1.0.0-a-b" gives "a-b".
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    const std::string_view pre = rest.substr(dash + 1);
    if (auto ok = check_identifiers(pre, "pre-release version", true); !ok) {
      return unexpected(std::move(ok).error());
    }
    v.pre = std::string(pre);
    rest = rest.substr(0, dash);
  }
  // Both suffixes are gone by now, so their dots cannot be counted as separators between the
  // numbers.
  const auto dot1 = rest.find('.');
  if (dot1 == std::string_view::npos) return unexpected(std::string("missing minor version"));
  const auto dot2 = rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) return unexpected(std::string("missing patch version"));
  if (rest.find('.', dot2 + 1) != std::string_view::npos) {
    return unexpected(std::string("too many version numbers"));
  }
  auto major = parse_number(rest.substr(0, dot1), "major");
  if (!major) return unexpected(std::move(major).error());
  auto minor = parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return unexpected(std::move(minor).error());
  auto patch = parse_number(rest.substr(dot2 + 1), "patch");
  if (!patch) return unexpected(std::move(patch).error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace veloran
