#!/usr/bin/env bash
# Cross-builds for AArch64 Linux into BUILD_DIR, with Debian's
# g++-aarch64-linux-gnu: the bundle BUILD_DIR/phasecurl.vst3 with
# Contents/aarch64-linux/phasecurl.so, phasecurl-host for arm64 (linked with
# Debian's arm64 libsndfile and codecs, installed through multiarch) and the
# test suite, which scripts/ci/aarch64.sh runs under qemu-aarch64. Then it
# checks the module: an AArch64 shared object in its bundle folder, its
# exports, what it needs at load time and that it holds no fused
# multiply-add (tests/module/check_module_so.sh, on the disassembly), and
# that the bundle's moduleinfo.json is the native build's.
#
#   scripts/build-aarch64.sh [BUILD_DIR] [CMAKE_OPTION...]   (default: build/aarch64)
#
# The bundle's moduleinfo.json comes from a native build of the same sources
# in BUILD_DIR/native, whose host tool loads its module and writes the file;
# the cross build copies it in. The cmake options go to both builds. The
# test suite's tests are listed at build time by running each test binary
# under qemu-aarch64 (CMAKE_CROSSCOMPILING_EMULATOR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/aarch64}
shift || true
scripts/deps.sh build aarch64
jobs=$(nproc)

native=$BUILD/native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DPHASECURL_BUILD_TESTS=OFF \
  -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=ON "$@" >/dev/null
cmake --build "$native" -j"$jobs" --target phasecurl_bundle
moduleinfo=$(cd "$native" && pwd)/phasecurl.vst3/Contents/Resources/moduleinfo.json

cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux.cmake \
  -DCMAKE_BUILD_TYPE=Release -DPHASECURL_MODULEINFO_FILE="$moduleinfo" -DPHASECURL_BUILD_TOOLS=ON \
  -DPHASECURL_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v qemu-aarch64)" "$@" >/dev/null
cmake --build "$BUILD" -j"$jobs"

so=$BUILD/phasecurl.vst3/Contents/aarch64-linux/phasecurl.so
tool=$BUILD/tools/phasecurl-host/phasecurl-host
fail=0
[ -f "$so" ] || { echo "FAIL: $so was not built" >&2; exit 1; }
[ -f "$tool" ] || { echo "FAIL: $tool was not built" >&2; exit 1; }
others=$(find "$BUILD/phasecurl.vst3/Contents" -mindepth 1 -maxdepth 1 -type d ! -name aarch64-linux ! -name Resources)
[ -z "$others" ] || { echo "FAIL: the bundle has other architecture folders: $others" >&2; fail=1; }
for file in "$so" "$tool"; do
  machine=$(readelf -h "$file" | sed -n 's/^ *Machine: *//p')
  [ "$machine" = AArch64 ] || { echo "FAIL: $file is built for '$machine', not AArch64" >&2; fail=1; }
done
cmp -s "$moduleinfo" "$BUILD/phasecurl.vst3/Contents/Resources/moduleinfo.json" ||
  { echo "FAIL: Contents/Resources/moduleinfo.json is missing or not the native build's" >&2; fail=1; }
checked=$(bash tests/module/check_module_so.sh "$so" aarch64-linux-gnu-nm aarch64-linux-gnu-objdump) || fail=1
# The x86-64 module of the native build holds no fused multiply-add either.
checked_native=$(bash tests/module/check_module_so.sh "$native/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so") || fail=1

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "AArch64 module OK: $so ($checked; moduleinfo.json in Contents/Resources)"
echo "x86-64 module of the native build: $checked_native"
echo "phasecurl-host for arm64: $tool ($(aarch64-linux-gnu-readelf -d "$tool" | sed -n 's/.*(NEEDED).*\[\(libsndfile[^]]*\)\]/\1/p'))"
