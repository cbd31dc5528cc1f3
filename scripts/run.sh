#!/usr/bin/env bash
# Builds the application and starts it.
#
#   scripts/run.sh                      the demo: a local HTTPS demo workspace, started here,
#                                       and the application opened on it
#   scripts/run.sh -DVELORAN_WORKSPACE_ORIGIN=https://your.workspace.host [more CMake options]
#                                       the application for your real workspace
#   scripts/run.sh -DVELORAN_VARIANT=chat [...]
#                                       another variant (calendar, chat or workspace), either way
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/deps.sh" build

real=0
variant=calendar
for arg in "$@"; do
  [[ "$arg" == -DVELORAN_WORKSPACE_ORIGIN=* ]] && real=1
  [[ "$arg" == -DVELORAN_VARIANT=* ]] && variant=${arg#-DVELORAN_VARIANT=}
done
# A build remembers its variant: pass it every time, so the program started is the one built.
set -- -DVELORAN_VARIANT="$variant" "$@"
program=veloran-$variant

if [[ $real -eq 1 ]]; then
  build="$root/build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORAN_TESTS=OFF "$@" >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target "$program"
  exec "$build/$program"
fi

# The demo: its own build, trusting only the demo server's certificate, made on first run.
command -v openssl >/dev/null || "$root/scripts/deps.sh" test
port=48543
build="$root/build-demo"
certs="$build/certs"
"$root/scripts/cert.sh" "$certs" 365 "DNS:localhost"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORAN_TESTS=OFF \
  -DVELORAN_WORKSPACE_ORIGIN="https://localhost:$port" \
  -DVELORAN_TEST_TRUSTED_CERT="$certs/cert.pem" "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "$program"

python3 "$root/demo/server.py" --port "$port" --cert "$certs/cert.pem" --key "$certs/key.pem" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || { echo "the demo workspace did not start" >&2; exit 1; }
  sleep 0.1
done
status=0
"$build/$program" || status=$?
exit $status
