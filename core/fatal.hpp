#pragma once
// Fatal stops: every failure of the application's own code ends the process with status 101.
#include <string_view>

namespace veloran {

inline constexpr int kFatalStatus = 101;

// Writes a report holding `message` to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace veloran
