#!/usr/bin/env bash
# Installs the Debian packages a step needs, when they are missing.
# Usage: scripts/deps.sh GROUP...   (groups: build, windows, wine, aarch64, fuzz, valgrind, ardour)
set -euo pipefail
. "$(dirname "$0")/ci/clang_version.sh"

packages_for() {
  case "$1" in
    # groff-base renders the manual page for its test.
    build) echo "cmake make g++ pkg-config libgtest-dev libbenchmark-dev libmpfr-dev libgmp-dev libsndfile1-dev libebur128-dev libflac-dev libvorbis-dev sox libsox-fmt-mp3 ffmpeg nlohmann-json3-dev python3 binutils groff-base" ;;
    # dpkg-dev unpacks the Debian source packages of libsndfile and its
    # codecs, which scripts/ci/windows-sndfile.sh cross-builds.
    windows) echo "cmake make pkg-config g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev xz-utils bzip2" ;;
    # Wine runs the cross-built tests; googletest installs the GoogleTest
    # sources that the cross build compiles.
    wine) echo "wine wine64 googletest" ;;
    # The AArch64 cross build and its tests under qemu: the cross compiler,
    # qemu's user-mode emulator, the GoogleTest sources that the cross build
    # compiles, and libsndfile with its codecs as Debian's arm64 packages
    # (multiarch: the arm64 architecture is added to dpkg below).
    aarch64) echo "cmake make pkg-config g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user googletest nlohmann-json3-dev libc6:arm64 libstdc++6:arm64 libsndfile1-dev:arm64 libebur128-dev:arm64 libflac-dev:arm64 libvorbis-dev:arm64" ;;
    fuzz) echo "clang-$PHASECURL_CLANG_VERSION libclang-rt-$PHASECURL_CLANG_VERSION-dev" ;;
    valgrind) echo "valgrind" ;;
    ardour) echo "ardour" ;;
    *) echo "unknown package group: $1" >&2; exit 2 ;;
  esac
}

# Each missing package once, in the order the groups name them.
missing=()
declare -A seen=()
for group in "$@"; do
  for pkg in $(packages_for "$group"); do
    [ -n "${seen[$pkg]:-}" ] && continue
    seen[$pkg]=1
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them first (as root: apt-get install --no-install-recommends ${missing[*]})." >&2
  exit 1
fi

# apt-get, waiting while another apt or dpkg run holds its lock (an
# unattended upgrade, another install) instead of failing: dpkg's own lock
# is waited for by apt itself, the package lists' lock by retrying.
apt_get() {
  local log waited=0
  log=$(mktemp)
  until apt-get -o DPkg::Lock::Timeout=600 "$@" 2>"$log"; do
    if ! grep -qE 'Could not get lock|Unable to lock|is another process using it' "$log" || [ "$waited" -ge 600 ]; then
      cat "$log" >&2
      rm -f "$log"
      return 1
    fi
    [ "$waited" -eq 0 ] && echo "Waiting for another apt or dpkg run to finish..." >&2
    sleep 5
    waited=$((waited + 5))
  done
  rm -f "$log"
}

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture (NAME:ARCH) need it known to dpkg before
# the package lists are read.
for pkg in "${missing[@]}"; do
  case "$pkg" in
    *:*)
      arch=${pkg##*:}
      if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        echo "Adding the dpkg architecture $arch (for $pkg)"
        dpkg --add-architecture "$arch"
      fi
      ;;
  esac
done
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
