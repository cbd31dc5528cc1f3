#pragma once
// A regular-expression engine that never backtracks: a pattern is compiled to a small program
// run breadth-first (a Pike VM), so matching takes time linear in the input for a given pattern.
// URL patterns compile each of their components to one of these.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace veloran::url {

// The regular expressions that URL patterns use: ECMAScript syntax in its Unicode-sets ("v")
// mode, restricted to what can run without backtracking. Rejected at compile time:
// backreferences, lookahead and lookbehind, Unicode property escapes, \q{...} strings and
// inline modifiers. Quantifier bounds above kMaxRepeat are rejected as well.
class Regex {
 public:
  static constexpr int kMaxRepeat = 1000;

  // One entry per group, group 0 being the whole match: byte offsets [first, second) in the
  // input, or nothing when the group did not take part.
  using Captures = std::vector<std::optional<std::pair<std::size_t, std::size_t>>>;

  static Result<Regex, std::string> compile(std::string_view source, bool ignore_case = false);

  // Finds the leftmost match, choosing among alternatives as a backtracking engine would.
  // steps, when given, receives the number of VM instructions executed.
  std::optional<Captures> exec(std::string_view input, std::size_t* steps = nullptr) const;
  bool test(std::string_view input) const { return exec(input).has_value(); }

  std::size_t group_count() const;   // capture groups, not counting group 0
  std::size_t program_size() const;  // instructions in the compiled program

  struct Program;

 private:
  std::shared_ptr<const Program> program_;
};

}  // namespace veloran::url
