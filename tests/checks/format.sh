#!/usr/bin/env bash
# Fails when a C or C++ source of the tree differs from what clang-format makes of it with the
# committed style (.clang-format).   format.sh SOURCE_ROOT
# clang-format's output changes from one major version to the next, so the style is pinned to
# one: the one Debian 13 ships. Where the machine has no clang-format of that version the check
# says so and is skipped (exit 77); scripts/debian13.sh runs it.
set -euo pipefail
pinned=19
root=$1
cd "$root"
format=
for candidate in "clang-format-$pinned" clang-format; do
  if command -v "$candidate" >/dev/null &&
     "$candidate" --version | grep -qE "version $pinned\."; then
    format=$candidate
    break
  fi
done
if [[ -z "$format" ]]; then
  echo "skipped: the committed format is clang-format $pinned's, and this machine has" \
       "$(clang-format --version 2>/dev/null || echo 'no clang-format')"
  exit 77
fi
mapfile -t files < <(find app core description shell tools tests fuzz bench \
  -path bench/build -prune -o -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' -o -name '*.h' \) -print | sort)
"$format" --dry-run --Werror "${files[@]}"
