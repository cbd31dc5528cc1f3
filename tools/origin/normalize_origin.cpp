// Configure-time check of the workspace origin setting: prints its normal form and its host on
// two lines, or the reason it is refused on stderr with a non-zero status.
#include <cstdio>

#include "core/workspace_origin.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: normalize_origin ORIGIN\n");
    return 2;
  }
  const auto origin = veloran::normalize_workspace_origin(argv[1]);
  if (!origin) {
    std::fprintf(stderr, "%s\n", origin.error().c_str());
    return 1;
  }
  std::printf("%s\n%s\n", origin->origin.c_str(), origin->host.c_str());
  return 0;
}
