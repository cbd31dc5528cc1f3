#pragma once
// POSIX path texts: the pure operations the path service offers pages.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veloran::path {

bool is_absolute(std::string_view path);
// "." and ".." resolved, repeated "/" collapsed, a trailing "/" kept; "" becomes ".".
std::string normalize(std::string_view path);
// Joined with "/" and normalised; empty pieces are skipped.
std::string join(const std::vector<std::string>& pieces);
// Like join, but an absolute piece restarts the path; relative results are taken from `cwd`.
std::string resolve(const std::vector<std::string>& pieces, std::string_view cwd);
// The last component; `ext`, when it ends that component, is cut off.
std::string basename(std::string_view path, std::optional<std::string_view> ext = std::nullopt);
std::string dirname(std::string_view path);
// The extension of the last component without its dot; nothing when it has none.
std::optional<std::string> extname(std::string_view path);

}  // namespace veloran::path
