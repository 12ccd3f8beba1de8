#!/usr/bin/env bash
# Cross-builds the test suite for Windows (mingw-w64, the same toolchain and
# flags as the DLL) into DIR and runs it under Wine: the GoogleTest binaries
# and the tests that load the built DLL from its bundle with LoadLibraryW.
# Wine gets a fresh prefix in a temporary folder, no display and no debug
# output; its server is started here and stopped before the script ends, so
# nothing is left running. Any failing test fails the script.
# Usage: scripts/ci/wine.sh [DIR]   (default build-windows-tests)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-windows-tests}
jobs=$(nproc)
scripts/deps.sh windows wine

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DCMAKE_BUILD_TYPE=Release \
  -DPHASECURL_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$dir" -j"$jobs"

prefix=$(mktemp -d "${TMPDIR:-/tmp}/phasecurl-wine-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
stop_wine() {
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap stop_wine EXIT

# One server for the whole run (kept until -k), and the prefix made before
# the first test, so that no test pays for either.
"$wineserver" -p
"$wine" wineboot.exe -i >/dev/null 2>&1
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 300
