#!/usr/bin/env bash
# Cross-builds the Windows module and the host library (vst3host/, which the
# Windows tests build on) into BUILD_DIR and checks what the DLL exports and
# imports: GetPluginFactory is its only export, DllMain is linked in, and it
# imports nothing but KERNEL32.dll and the C runtime.
#
#   scripts/build-windows.sh [BUILD_DIR] [CMAKE_OPTION...]   (default: build/windows)
#
# The bundle's moduleinfo.json comes from a native build of the same sources
# in BUILD_DIR/native, whose host tool loads its module and writes the file
# (this machine runs no Windows program); the cross build copies it in. The
# cmake options (for example -DPHASECURL_VENDOR_URL=...) go to both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/windows}
shift || true
scripts/deps.sh build windows
# libsndfile and its codecs for the Windows host tool, from Debian's sources.
scripts/ci/windows-sndfile.sh "$BUILD/sndfile"

native=$BUILD/native
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DPHASECURL_BUILD_TESTS=OFF \
  -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=ON "$@" >/dev/null
cmake --build "$native" -j"$(nproc)" --target phasecurl_bundle
moduleinfo=$(cd "$native" && pwd)/phasecurl.vst3/Contents/Resources/moduleinfo.json

cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DPHASECURL_MODULEINFO_FILE="$moduleinfo" -DPHASECURL_BUILD_TOOLS=ON \
  -DPHASECURL_WINDOWS_SNDFILE="$(cd "$BUILD/sndfile/prefix" && pwd)" "$@" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

dll=$BUILD/phasecurl.vst3/Contents/x86_64-win/phasecurl.vst3
objdump=x86_64-w64-mingw32-objdump
nm=x86_64-w64-mingw32-nm
fail=0

[ -f "$dll" ] || { echo "FAIL: $dll was not built" >&2; exit 1; }
[ -f "$BUILD/vst3host/libphasecurl_vst3host.a" ] || { echo "FAIL: the host library was not built" >&2; exit 1; }
cmp -s "$moduleinfo" "$BUILD/phasecurl.vst3/Contents/Resources/moduleinfo.json" ||
  { echo "FAIL: Contents/Resources/moduleinfo.json is missing or not the native build's" >&2; fail=1; }

dump=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
if [ "$exports" != "GetPluginFactory " ]; then
  echo "FAIL: exports are '$exports', expected only GetPluginFactory" >&2
  fail=1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | sort -u)
while read -r name; do
  [ -n "$name" ] || continue
  case "${name,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) echo "FAIL: imports $name (only KERNEL32.dll and the C runtime are allowed)" >&2; fail=1 ;;
  esac
done <<<"$imports"

# The runtime's start-up code must reach the module's own DllMain, not the
# empty default of libmingw32: ours is the one that asks for the file name.
symbols=$("$nm" "$dll")
if [[ $'\n'"$symbols"$'\n' != *" T DllMain"$'\n'* ]]; then
  echo "FAIL: DllMain is not defined in the DLL" >&2
  fail=1
fi
if [[ "$dump" != *GetModuleFileNameW* ]]; then
  echo "FAIL: the DLL does not import GetModuleFileNameW, so DllMain is not the module's" >&2
  fail=1
fi

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "Windows module OK: $dll (exports: ${exports% }; imports: $(echo $imports); moduleinfo.json in Contents/Resources)"
