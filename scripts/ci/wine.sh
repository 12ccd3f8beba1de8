#!/usr/bin/env bash
# The Windows build proven under Wine: scripts/build-windows.sh builds and
# checks the DLL in BUILD_DIR, then the test suite is cross-built into the
# same tree (the same toolchain and flags; the tests load the very DLL that
# was checked) and run under Wine: the GoogleTest binaries and the tests that
# load the DLL from its bundle with LoadLibraryW. Wine gets a fresh prefix in
# a temporary folder, no display and no debug output; its server is started
# here and stopped before the script ends, so nothing is left running. Then
# the host scenarios run through the Linux module (the native build in
# BUILD_DIR/native) and through the Windows DLL, and their hashes must be
# equal; last phasecurl-host.exe is run as a Windows user runs it
# (scripts/ci/wine-tool.sh). Any failing test or differing hash fails the
# script.
#
#   scripts/ci/wine.sh [BUILD_DIR]   (default: build/windows)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/windows}
jobs=$(nproc)
scripts/deps.sh build windows wine
scripts/build-windows.sh "$BUILD"

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
cmake -S . -B "$BUILD" -DPHASECURL_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" >/dev/null
cmake --build "$BUILD" -j"$jobs"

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
ctest --test-dir "$BUILD" --output-on-failure -j"$jobs" --timeout 300

# The same scenarios through both builds of the module, sample for sample
# and state for state.
native=$BUILD/native
cmake -S . -B "$native" -DPHASECURL_BUILD_TESTS=ON >/dev/null
cmake --build "$native" -j"$jobs" --target phasecurl_scenarios
"$native/tests/scenario/phasecurl_scenarios" "$native/phasecurl.vst3" >"$BUILD/scenarios-linux.txt"
# On Windows twice: with the x87 precision that mingw programs start with,
# and with the double precision of programs from Microsoft's compiler.
for x87 in 0x37F 0x27F; do
  out=$BUILD/scenarios-windows-x87-$x87.txt
  "$wine" "$BUILD/tests/scenario/phasecurl_scenarios.exe" --x87=$x87 "$BUILD/phasecurl.vst3" | tr -d '\r' >"$out"
  if ! cmp -s "$BUILD/scenarios-linux.txt" "$out"; then
    echo "FAIL: the Linux module and the Windows DLL (x87 control $x87) give different scenario hashes:" >&2
    diff "$BUILD/scenarios-linux.txt" "$out" >"$out.diff" || true
    head -20 "$out.diff" >&2
    exit 1
  fi
done
echo "Scenario hashes equal on Linux and Windows: $(tail -1 "$BUILD/scenarios-linux.txt")"

# The host tool built for Windows, in the same prefix.
scripts/ci/wine-tool.sh "$BUILD"
