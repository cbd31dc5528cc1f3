#!/usr/bin/env bash
# A longer fuzzing session for one target on several cores, building it first when needed:
#   fuzz/run.sh TARGET [SECONDS=600] [WORKERS=half the cores]
# The corpus grows in BUILD/fuzz/long/TARGET/corpus (the committed seeds are read, never
# written); crashing inputs land in BUILD/fuzz/long/TARGET/artifacts. BUILD is build-fuzz in
# the source tree unless VELORAN_FUZZ_BUILD names another directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:?usage: fuzz/run.sh TARGET [SECONDS] [WORKERS]}
seconds=${2:-600}
workers=${3:-$(( ($(nproc) + 1) / 2 ))}
build=${VELORAN_FUZZ_BUILD:-$root/build-fuzz}

if [[ ! -d "$root/fuzz/corpus/$target" ]]; then
  echo "no such fuzz target: $target (see $root/fuzz/corpus)" >&2
  exit 2
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVELORAN_APP=OFF -DVELORAN_FUZZ=ON >/dev/null
fi
cmake --build "$build" --target "$target" --parallel "$(nproc)"

work="$build/fuzz/long/$target"
mkdir -p "$work/corpus" "$work/artifacts"
cd "$work"
exec "$build/fuzz/$target" -fork="$workers" -ignore_crashes=1 -max_total_time="$seconds" \
  -max_len=4096 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus" "$root/fuzz/corpus/$target"
