#!/usr/bin/env bash
# Runs a command of this tree in a Debian 13 ("trixie") root, made from Debian's archive with
# debootstrap on first use and kept between runs outside the clone:
#   scripts/debian13.sh                 the test command (scripts/test.sh)
#   scripts/debian13.sh CMD [ARG...]    any command of the tree, run from its top (the desktop's
#                                       display and session bus are not reachable from there)
#
# The root is ${VELORAN_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-~/.cache}/veloran/debian13}. It is made
# from the archive this machine's apt already uses (VELORAN_DEBIAN_MIRROR overrides it). The tree
# is copied into the root's /src/NAME (NAME: the tree's folder name; the copy keeps its build
# folders between runs), the packages the test command needs are installed there with the
# network, and the command then runs in private PID, mount and network namespaces (loopback
# only), so its fixed ports, its X sockets and its processes are its own and nothing of it
# outlives the run. Needs root.
set -euo pipefail
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
root=${VELORAN_DEBIAN13_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/veloran/debian13}
suite=trixie

if [[ $(id -u) -ne 0 ]]; then
  echo "debian13.sh: needs root (debootstrap, chroot and namespaces)" >&2
  exit 1
fi

# The archive apt uses here: the first Debian archive (not the security one) of the deb822 or the
# one-line sources.
mirror() {
  if [[ -n "${VELORAN_DEBIAN_MIRROR:-}" ]]; then echo "$VELORAN_DEBIAN_MIRROR"; return; fi
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ {print $2}' |
        grep -v -- '-security' | head -n1 || true)
  if [[ -z "$uri" ]]; then
    uri=$(grep -hE '^deb ' /etc/apt/sources.list 2>/dev/null | awk '{for (i = 2; i <= NF; i++)
          if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' | grep -v -- '-security' | head -n1 || true)
  fi
  if [[ -z "$uri" ]]; then
    echo "debian13.sh: no Debian archive in this machine's apt sources; set VELORAN_DEBIAN_MIRROR" >&2
    return 1
  fi
  echo "$uri"
}

need() { command -v "$1" >/dev/null || "$src/scripts/deps.sh" root; }
need debootstrap
need rsync
need unshare

if [[ ! -e "$root/.veloran-root" ]]; then
  archive=$(mirror) || exit 1
  echo "Making a Debian 13 root in $root from $archive (once; kept for later runs)"
  rm -rf "$root.partial"
  mkdir -p "$(dirname "$root")"
  debootstrap --variant=minbase --include=ca-certificates,git,rsync "$suite" "$root.partial" \
    "$archive"
  security=${archive%/debian}/debian-security
  cat >"$root.partial/etc/apt/sources.list" <<EOF
deb $archive $suite main
deb $archive $suite-updates main
deb $security $suite-security main
EOF
  # Made in full: a root that debootstrap left half-made is made anew on the next run.
  touch "$root.partial/.veloran-root"
  rm -rf "$root"
  mv "$root.partial" "$root"
fi

# The tree as it stands (uncommitted changes too), build folders aside: the root keeps its own,
# in a folder named as the tree's, so that several trees (work trees of one clone) share a root.
tree=/src/$(basename "$src")
mkdir -p "$root$tree"
# A work tree's .git is a file naming a folder of its clone's, which the root does not have: such
# a copy goes without it (its packages then take today's date instead of the last commit's).
# A copy made before its tree was skipped keeps the file, which rsync leaves as it excludes it.
skip_git=()
if [[ -f "$src/.git" ]]; then
  skip_git=(--exclude=/.git)
  [[ -f "$root$tree/.git" ]] && rm -f "$root$tree/.git"
fi
rsync -a --delete --exclude='/build*/' --exclude='/bench/build/' --exclude='/.cache/' \
  "${skip_git[@]}" "$src/" "$root$tree/"

cmd=("$@")
[[ ${#cmd[@]} -eq 0 ]] && cmd=(scripts/test.sh)
quoted=$(printf '%q ' "${cmd[@]}")

# The mounts live in a mount namespace of their own; the root is bind-mounted onto itself, as the
# engine's sandbox (bubblewrap) asks of the root it runs in.
enter() { # enter NETWORK(yes|no) SCRIPT
  local net=()
  [[ "$1" == no ]] && net=(--net)
  unshare --mount --pid --fork "${net[@]}" --kill-child bash -euo pipefail -c '
    root=$1; script=$2; tree=$3
    mount --make-rprivate /
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /sys "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mkdir -p "$root/run"
    mount -t tmpfs -o mode=755 tmpfs "$root/run"
    cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    ip link set lo up 2>/dev/null || true
    exec chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" CI="${CI:-}" \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
      bash -euo pipefail -c "cd $tree && $script"
  ' enter "$root" "$2" "$tree"
}

# Packages first, with the network (the bench's own too when it is the command); then the
# command, with loopback only.
prepare="git config --global --add safe.directory $tree; scripts/deps.sh test"
[[ "${cmd[0]}" == bench/run.sh ]] && prepare+="; bench/run.sh --install"
enter yes "$prepare"
enter no "$quoted"
