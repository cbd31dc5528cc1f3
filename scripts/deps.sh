#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need, when missing.
#   scripts/deps.sh [build|test]
set -euo pipefail

build_pkgs=(cmake make g++ pkg-config libgtk-4-dev libwebkitgtk-6.0-dev libbrotli-dev libpng-dev libicu-dev
            nlohmann-json3-dev libgtest-dev libgmock-dev)
test_pkgs=(clang-14 clang-format libclang-rt-14-dev llvm-14 dpkg-dev desktop-file-utils appstream rpm imagemagick xvfb x11-utils x11-xserver-utils xdotool weston python3-gi python3-dbus gir1.2-glib-2.0 dbus-daemon dbus-bin libglib2.0-bin openssl python3
           hunspell-en-us)
# The package checks: lintian, hardening-check (devscripts) and rpmlint, as a distribution runs them.
test_pkgs+=(lintian devscripts rpmlint)

want=("${build_pkgs[@]}")
if [[ "${1:-build}" == test ]]; then want+=("${test_pkgs[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
if [[ $(id -u) -eq 0 ]]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
elif command -v sudo >/dev/null; then
  sudo apt-get update -qq
  sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Please install: ${missing[*]}" >&2
  exit 1
fi
