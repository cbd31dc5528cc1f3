#!/usr/bin/env bash
# Installs the Debian packages the build, the application and the tests need, when missing.
#   scripts/deps.sh [build|test|root]
# Tools are named as the distribution ships them (clang, llvm, libclang-rt-dev: whatever version
# it has), so that the same list serves Debian 12 and Debian 13.
set -euo pipefail

build_pkgs=(cmake make g++ pkg-config libgtk-4-dev libwebkitgtk-6.0-dev libbrotli-dev libpng-dev libicu-dev libxext-dev libxss-dev
            nlohmann-json3-dev libgtest-dev libgmock-dev)
test_pkgs=(clang clang-format libclang-rt-dev llvm dpkg-dev desktop-file-utils appstream rpm imagemagick xvfb x11-utils x11-xserver-utils xdotool weston python3-gi python3-dbus gir1.2-glib-2.0 dbus-daemon dbus-bin libglib2.0-bin openssl python3
           hunspell-en-us)
# The accessibility bus, its registry and the introspection data to read the tree (the screen
# reader case), and a window manager to minimise a window under Xvfb (the visibility case).
test_pkgs+=(at-spi2-core gir1.2-atspi-2.0 openbox)
# The package checks: lintian, hardening-check (devscripts) and rpmlint, as a distribution runs them.
test_pkgs+=(lintian devscripts rpmlint)

# What scripts/debian13.sh needs on the machine to make and enter the Debian 13 root.
root_pkgs=(debootstrap rsync util-linux iproute2)

case "${1:-build}" in
  build) want=("${build_pkgs[@]}") ;;
  test) want=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
  root) want=("${root_pkgs[@]}") ;;
  *) echo "usage: deps.sh [build|test|root]" >&2; exit 2 ;;
esac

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
