// The regular-expression engine behind URL patterns. The input is an expression and a text to
// match, split at the first newline or NUL; each is tried both ways round, with and without
// ignoring case. Properties held here: matching takes steps linear in the input, and the
// captures are well-formed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/url/regex.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using namespace veloran;
using url::Regex;

void run_regex(std::string_view source, std::string_view input, bool ignore_case) {
  auto re = Regex::compile(source, ignore_case);
  if (!re) return;
  std::size_t steps = 0;
  const auto captures = re->exec(input, &steps);
  fuzz::require(steps <= 2 * re->program_size() * (input.size() + 2),
                "regex steps stay linear in the input");
  if (!captures) return;
  fuzz::require(captures->size() == re->group_count() + 1, "one capture per group plus the match");
  fuzz::require((*captures)[0].has_value(), "a match has group 0");
  for (const auto& c : *captures) {
    if (!c) continue;
    fuzz::require(c->first <= c->second && c->second <= input.size(), "captures lie in the input");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [source, input] = fuzz::split_at_first(fuzz::as_text(data, size), {"\n\0", 2});
  for (const bool ignore_case : {false, true}) {
    run_regex(source, input, ignore_case);
    run_regex(input, source, ignore_case);
  }
  return 0;
}
