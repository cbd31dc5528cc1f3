#!/usr/bin/env bash
# Fails when a C or C++ source of the tree differs from what clang-format makes of it with the
# committed style (.clang-format).   format.sh SOURCE_ROOT
set -euo pipefail
root=$1
cd "$root"
mapfile -t files < <(find app core description shell tools tests fuzz bench \
  -path bench/build -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h' \) -print | sort)
clang-format --dry-run --Werror "${files[@]}"
