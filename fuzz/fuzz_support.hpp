#pragma once
// Small helpers shared by the fuzz targets.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace veloran::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The text before and after the first occurrence of any of `separators`; without one, all of
// the input is the first part and the second is empty.
inline std::pair<std::string_view, std::string_view> split_at_first(std::string_view input,
                                                                    std::string_view separators) {
  const std::size_t at = input.find_first_of(separators);
  if (at == std::string_view::npos) return {input, {}};
  return {input.substr(0, at), input.substr(at + 1)};
}

// Reads a file the target needs at start; a target without it would fuzz nothing useful.
inline std::string read_file_or_die(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz target set-up: cannot read %s\n", path);
    std::abort();
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Stops the run when a property the code promises does not hold; libFuzzer keeps the input.
inline void require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "property violated: %s\n", what);
    __builtin_trap();
  }
}

}  // namespace veloran::fuzz
