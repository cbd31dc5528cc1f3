#pragma once
// Semantic versions (major.minor.patch[-pre][+build]) as the package information carries them.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace veloran {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // dot-separated identifiers after '-', empty when absent
  std::string build;  // dot-separated identifiers after '+', empty when absent

  std::string to_string() const;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses a version text strictly: no leading 'v', no surrounding white space, no leading zeros in
// numeric parts, identifiers of [0-9A-Za-z-] only. The error text says what is wrong.
Result<SemVer, std::string> parse_semver(std::string_view text);

}  // namespace veloran
