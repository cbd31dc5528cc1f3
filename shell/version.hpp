#pragma once
#include <string_view>

namespace veloran::shell {

// The version of the window shell itself, reported to pages beside the application's own.
inline constexpr std::string_view kShellVersion = "0.1.0";

}  // namespace veloran::shell
