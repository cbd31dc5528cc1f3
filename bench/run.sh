#!/usr/bin/env bash
# Measures the application against the engine's floor and prints one table.
#   bench/run.sh [bench.py options]   (BENCH_RUNS=N for N runs of each program, 7 by default)
#   bench/run.sh --sustained [sustained.py options]   (BENCH_ROUNDS=N rounds, 2 by default)
#   bench/run.sh --install       only install the packages it needs
# Builds the application in a bench configuration (Release, no test probes, a loopback
# workspace with a throw-away certificate), the floor program and the native benchmarks, all
# under bench/build/, then runs bench.py. See bench/README.md.
set -euo pipefail
bench=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$bench/.." && pwd)
build="$bench/build"
runs=${BENCH_RUNS:-7}
jobs=$(nproc)
port=48641

# Debian packages the bench needs, installed when missing.
# at-spi2-core: the engine waits for the accessibility bus while it launches its web process, as
# in a desktop session.
pkgs=(cmake make g++ pkg-config binutils libgtk-4-dev libwebkitgtk-6.0-dev libbrotli-dev libpng-dev
      nlohmann-json3-dev libbenchmark-dev dpkg-dev xvfb x11-utils dbus-daemon dbus-bin openssl
      python3 python3-gi gir1.2-glib-2.0 chromium openbox xdotool at-spi2-core)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: ${missing[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Please install (as root): apt-get install ${missing[*]}" >&2
    exit 1
  fi
fi

[[ ${1:-} == --install ]] && exit 0

# A throw-away certificate for the loopback bench server; only the bench builds trust it.
certs="$build/certs"
"$root/scripts/cert.sh" "$certs" 30 "DNS:localhost,IP:127.0.0.1"

# Each step's output goes to its log; a failing step shows the end of it.
step() {
  local log="$build/$1.log"
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "failed: $* (see $log)" >&2
    exit 1
  fi
}

echo "Building the application (bench configuration), the floor and the native benchmarks..." >&2
step app-configure cmake -S "$root" -B "$build/app" -DCMAKE_BUILD_TYPE=Release \
  -DVELORAN_TESTS=OFF -DVELORAN_TEST_PROBES=OFF -DVELORAN_WORKSPACE_ORIGIN="https://localhost:$port" \
  -DVELORAN_TEST_TRUSTED_CERT="$certs/cert.pem" -DVELORAN_TEST_TRUSTED_KEY="$certs/key.pem"
step app-build cmake --build "$build/app" --parallel "$jobs"
rm -f "$build/app"/*.deb
step app-package cmake -E chdir "$build/app" cpack -G DEB
deb=$(ls "$build/app"/*.deb | head -n1)

step floor-configure cmake -S "$bench/floor" -B "$build/floor" -DCMAKE_BUILD_TYPE=Release
step floor-build cmake --build "$build/floor" --parallel "$jobs"

step native-configure cmake -S "$bench/native" -B "$build/native" -DCMAKE_BUILD_TYPE=Release \
  -DVELORAN_BUILD="$build/app"
step native-build cmake --build "$build/native" --parallel "$jobs"

if [[ ${1:-} == --sustained ]]; then
  shift
  exec /usr/bin/python3 "$bench/sustained.py" --rounds "${BENCH_ROUNDS:-2}" \
    --work "$build/work-sustained" --app "$build/app/veloran-calendar" \
    --floor "$build/floor/floor" --chromium "$(command -v chromium)" \
    --cert "$certs/cert.pem" --key "$certs/key.pem" ${BENCH_KEEP_LOGS:+--keep-logs} "$@"
fi

echo "Native benchmarks..." >&2
step native-run "$build/native/native-bench" --benchmark_repetitions=5 --benchmark_min_time=0.2 \
  --benchmark_out="$build/native.json" --benchmark_out_format=json

exec /usr/bin/python3 "$bench/bench.py" --runs "$runs" --work "$build/work" \
  --app "$build/app/veloran-calendar" --bridge-so "$build/app/web-extensions/libveloran-bridge.so" \
  --floor "$build/floor/floor" --chromium "$(command -v chromium)" \
  --cert "$certs/cert.pem" --key "$certs/key.pem" \
  --deb "$deb" --native-json "$build/native.json" ${BENCH_KEEP_LOGS:+--keep-logs} \
  ${BENCH_FLOOR_DEFAULTS:+--floor-defaults} "$@"
