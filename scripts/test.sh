#!/usr/bin/env bash
# Builds everything and runs the whole test suite: unit tests, the end-to-end tests in the real
# web view (each starts its own Xvfb or headless Weston, session bus and HTTPS workspace server),
# and the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh" test

# A throw-away certificate for the loopback workspace server; only this test build trusts it.
certs="$root/build-test/certs"
"$root/scripts/cert.sh" "$certs" 30 "DNS:localhost,IP:127.0.0.1,IP:::1"

# The calendar variant, and the chat and workspace variants beside it in the same tree: they share
# everything but their descriptions.
cmake -S "$root" -B "$root/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORAN_WERROR=ON \
  -DVELORAN_VARIANT=calendar -DVELORAN_EXTRA_VARIANTS="chat;workspace" \
  -DVELORAN_WORKSPACE_ORIGIN=https://localhost:48443 \
  -DVELORAN_TEST_TRUSTED_CERT="$certs/cert.pem" -DVELORAN_TEST_TRUSTED_KEY="$certs/key.pem" \
  -DVELORAN_TEST_PROBES=ON >/dev/null
cmake --build "$root/build-test" --parallel "$jobs"
# The packages of each variant (.deb, .tar.gz, and .rpm where rpmbuild is at hand); a test
# installs the .debs side by side.
(cd "$root/build-test" && cpack >/dev/null)

# The same again with AddressSanitizer and UndefinedBehaviorSanitizer: the unit tests, and the
# end-to-end cases against the sanitized application.
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORAN_WERROR=ON \
  -DVELORAN_SANITIZE=ON -DVELORAN_WORKSPACE_ORIGIN=https://localhost:48443 \
  -DVELORAN_TEST_TRUSTED_CERT="$certs/cert.pem" -DVELORAN_TEST_TRUSTED_KEY="$certs/key.pem" \
  -DVELORAN_TEST_PROBES=ON >/dev/null
cmake --build "$root/build-asan" --parallel "$jobs"

# The fuzz targets, built with clang, each run briefly on its seeds (fuzz/README.md has the
# longer run).
cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELORAN_WERROR=ON -DVELORAN_APP=OFF -DVELORAN_FUZZ=ON >/dev/null
cmake --build "$root/build-fuzz" --parallel "$jobs" --target veloran_fuzzers

status=0
(cd "$root/build-test" && ctest --output-on-failure --parallel "$jobs") || status=1
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --parallel "$jobs" -L unit) || status=1
# GTK and WebKit keep allocations until exit by design, so leak checking stays off for the
# application; every other report fails the case.
(cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=0:halt_on_error=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --output-on-failure -L e2e) || status=1
(cd "$root/build-fuzz" && ctest --output-on-failure --parallel "$jobs" -L fuzz) || status=1
exit $status
