#include "core/fatal.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace veloran {

void fatal(std::string_view message) {
  // glibc's short program name keeps the report readable without any toolkit.
  const std::string line =
      std::string(program_invocation_short_name) + ": fatal: " + std::string(message) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::fflush(stdout);
  std::_Exit(kFatalStatus);
}

}  // namespace veloran
