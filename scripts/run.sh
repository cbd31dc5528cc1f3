#!/usr/bin/env bash
# Builds the application and starts it.
#   scripts/run.sh [-DVELORAN_WORKSPACE_ORIGIN=https://your.workspace.host ...]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build"
"$root/scripts/deps.sh" build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORAN_TESTS=OFF "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target veloran-calendar
exec "$build/veloran-calendar"
