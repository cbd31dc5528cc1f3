#!/usr/bin/env bash
# Builds the packages twice from one source tree, in two build folders of different names, with
# the same SOURCE_DATE_EPOCH, and fails unless the .deb files come out byte for byte the same.
# Only what the packages hold is built (no tests), both builds at once.
#   reproducible.sh SOURCE WORK ORIGIN VARIANT...
set -euo pipefail
src=$1 work=$2 origin=$3
shift 3
variant=$1
extra=$(IFS=';'; echo "${*:2}")
# The time of the last commit, as an unset SOURCE_DATE_EPOCH would give; any fixed time will do.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null ||
                                               echo 1700000000)}
jobs=$(( ($(nproc) + 1) / 2 ))
rm -rf "$work"
mkdir -p "$work"

build() {
  local dir=$work/$1
  { cmake -S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELORAN_TESTS=OFF \
      -DVELORAN_VARIANT="$variant" -DVELORAN_EXTRA_VARIANTS="$extra" \
      -DVELORAN_WORKSPACE_ORIGIN="$origin" &&
    cmake --build "$dir" --parallel "$jobs" &&
    (cd "$dir" && cpack -G DEB); } >"$dir.log" 2>&1 || { tail -30 "$dir.log"; return 1; }
}
build first & first=$!
build second-build & second=$!
status=0
wait $first || status=1
wait $second || status=1
[[ $status -eq 0 ]] || exit 1

debs=("$work"/first/*.deb)
[[ -e ${debs[0]} ]] || { echo "no .deb was made"; exit 1; }
for deb in "${debs[@]}"; do
  other=$work/second-build/$(basename "$deb")
  if cmp "$deb" "$other"; then
    echo "same: $(basename "$deb")"
  else
    # Which files differ, by their listing and their checksums.
    diff <(dpkg-deb --contents "$deb") <(dpkg-deb --contents "$other") || true
    diff <(dpkg-deb --info "$deb" md5sums) <(dpkg-deb --info "$other" md5sums) || true
    status=1
  fi
done
exit $status
