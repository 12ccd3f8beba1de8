#!/usr/bin/env bash
# libsndfile and the codec libraries it reads and writes FLAC, Ogg Vorbis,
# Opus and MP3 with (libogg, libvorbis, libFLAC, libopus, mpg123, LAME), and
# libebur128 for the loudness and true peak that the tool reports,
# cross-built for Windows as static mingw-w64 libraries from Debian's own
# source packages of the suite this machine runs, at the versions pinned
# below. Everything lives in SNDFILE_DIR: apt's own lists and downloads (a
# private apt configuration, so nothing is cached in the system's apt
# folders), the unpacked sources, the build trees and the installed prefix
# SNDFILE_DIR/prefix (include/, lib/, lib/pkgconfig/sndfile.pc), which the
# Windows build of the host tool finds through pkg-config.
#
#   scripts/ci/windows-sndfile.sh SNDFILE_DIR   (build-windows.sh: BUILD_DIR/sndfile)
#
# Each source package is checked before it is unpacked: the .dsc against the
# SHA-256 pinned here, then every file the .dsc lists against its
# Checksums-Sha256 entry. A finished prefix is kept (the stamp records the
# checksum of this script, pins and options) and built again only when this
# script changes.
set -euo pipefail
cd "$(dirname "$0")/../.."
[ $# -eq 1 ] || { echo "usage: $0 SNDFILE_DIR" >&2; exit 2; }
mkdir -p "$1"
dir=$(cd "$1" && pwd)
jobs=$(nproc)
host=x86_64-w64-mingw32
suite=bookworm

# source package, Debian version, SHA-256 of its .dsc (in build order)
pins="
libogg 1.3.5-3 dd0bac7c6961f95290250f82940aba93582edc3924372afc8fd310af5db995a0
libvorbis 1.3.7-1 b25d27beb9162607c95cf58aa2b764d110bd1a1568d3926a96c523320b49171f
flac 1.4.2+ds-2 2f855e77c68e3e9818b47553bb4f33918fb558fe9cf58b30a089a99f811d3beb
opus 1.3.1-3 c373ac82a1afb824819618c12e279ee47b6ac2fa18083b9ef2bb9e8e9e588419
mpg123 1.31.2-1+deb12u1 a67b2daf33ecf2d2a720e0cd721ac44828f1edee644abac34d8022819abbbb1a
lame 3.100-6 6a402771625fa80785a2b904697ba9c7e74a1ee4fa536354e9e88f08e2a4073b
libsndfile 1.2.0-1+deb12u1 74686b038b925f4b238d0a37e36671e5b924fe1678083037494923140403fa8e
libebur128 1.2.6-1 46140388068887be8fe9916e9c01f34a1117a7b37e972be512df5afb6aaa31fe
"
prefix=$dir/prefix
stamp=$prefix/.pins
pinsum=$(sha256sum <"$0")
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$pinsum" ] && [ -f "$prefix/lib/pkgconfig/sndfile.pc" ] &&
  [ -f "$prefix/lib/pkgconfig/libebur128.pc" ]; then
  exit 0
fi
scripts/deps.sh windows
start=$(date +%s)
rm -rf "$prefix" "$dir/build" "$dir/src"
mkdir -p "$dir/apt/lists/partial" "$dir/apt/cache/archives/partial" "$dir/apt/parts" \
  "$dir/download" "$dir/src" "$dir/build" "$prefix"

# apt with a private sources list and private lists and cache in SNDFILE_DIR.
cat >"$dir/apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
EOF
apt_opts=(-o "Dir::Etc::SourceList=$dir/apt/sources.list" -o "Dir::Etc::SourceParts=$dir/apt/parts"
  -o "Dir::State::Lists=$dir/apt/lists" -o "Dir::Cache=$dir/apt/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update

# Downloads one source package into download/ and checks it. apt-get source
# checks the files against the archive's signed index as well; a file it
# cannot fetch fails the check below unless it is an upstream signature
# (*.asc), which the unpacking does not use (the archive lacks some).
fetch() {
  local pkg=$1 version=$2 sha=$3 dsc
  dsc=${pkg}_${version#*:}.dsc
  (cd "$dir/download" && apt-get "${apt_opts[@]}" -qq source --download-only "$pkg=$version" >/dev/null 2>&1) || true
  [ -f "$dir/download/$dsc" ] || { echo "FAIL: could not download $dsc" >&2; exit 1; }
  echo "$sha  $dsc" | (cd "$dir/download" && sha256sum --quiet -c -) ||
    { echo "FAIL: $dsc is not the pinned one" >&2; exit 1; }
  local sum size file
  while read -r sum size file; do
    if [ ! -f "$dir/download/$file" ] && [[ $file == *.asc ]]; then continue; fi
    echo "$sum  $file" | (cd "$dir/download" && sha256sum --quiet -c -) ||
      { echo "FAIL: $file does not match the checksum in $dsc" >&2; exit 1; }
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dir/download/$dsc")
  # Checked above, so dpkg-source needs no keyring; it applies Debian's patches.
  (cd "$dir/src" && dpkg-source --no-check --no-copy -x "../download/$dsc" "$pkg" >/dev/null)
}

export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
cflags="-O2 -ffp-contract=off"
cat >"$dir/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_CXX_COMPILER $host-g++-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $prefix /usr/$host)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

with_cmake() {
  local pkg=$1
  shift
  cmake -S "$dir/src/$pkg" -B "$dir/build/$pkg" -DCMAKE_TOOLCHAIN_FILE="$dir/toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_PREFIX_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@" >"$dir/build/$pkg.log" 2>&1 ||
    { tail -30 "$dir/build/$pkg.log" >&2; echo "FAIL: configuring $pkg" >&2; exit 1; }
  cmake --build "$dir/build/$pkg" -j"$jobs" --target install >>"$dir/build/$pkg.log" 2>&1 ||
    { tail -30 "$dir/build/$pkg.log" >&2; echo "FAIL: building $pkg" >&2; exit 1; }
}

with_configure() {
  local pkg=$1
  shift
  mkdir -p "$dir/build/$pkg"
  (cd "$dir/build/$pkg" && CFLAGS="$cflags" "$dir/src/$pkg/configure" --host=$host --prefix="$prefix" \
    --enable-static --disable-shared "$@" && make -j"$jobs" && make install) >"$dir/build/$pkg.log" 2>&1 ||
    { tail -30 "$dir/build/$pkg.log" >&2; echo "FAIL: building $pkg" >&2; exit 1; }
}

while read -r pkg version sha; do
  [ -n "$pkg" ] || continue
  fetch "$pkg" "$version" "$sha"
done <<<"$pins"

# The MPEG libraries and the Xiph ones do not depend on each other: both
# chains at once, so that one's configure scripts overlap the other's builds.
(
  with_configure mpg123 --with-default-audio=dummy
  with_configure lame --disable-frontend --disable-gtktest --disable-decoder
) &
mpeg=$!
with_cmake libogg -DINSTALL_DOCS=OFF
with_cmake libvorbis
with_cmake flac -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF \
  -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF
# (opus 1.3.1's CMake files are incomplete in its release archive)
with_configure opus --disable-doc --disable-extra-programs --disable-stack-protector
wait "$mpeg" || exit 1
# (FLAC__NO_DLL: libFLAC is linked statically, not imported from a DLL)
with_cmake libsndfile -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF -DENABLE_PACKAGE_CONFIG=OFF \
  -DINSTALL_PKGCONFIG_MODULE=ON -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON

# (its own copy of queue.h: Windows has no sys/queue.h)
with_cmake libebur128 -DENABLE_INTERNAL_QUEUE_H=ON

echo "$pinsum" >"$stamp"
echo "libsndfile for Windows in $prefix ($(($(date +%s) - start)) s on $jobs cores)"
