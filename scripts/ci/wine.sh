#!/usr/bin/env bash
# Cross-builds the test suite for Windows (mingw-w64, the same toolchain and
# flags as the DLL) into DIR and runs it under Wine: the GoogleTest binaries
# and the tests that load the built DLL from its bundle with LoadLibraryW.
# Wine gets a fresh prefix in a temporary folder, no display and no debug
# output; its server is started here and stopped before the script ends, so
# nothing is left running. Then the host scenarios run through the Linux
# module (built into DIR-linux) and through the Windows DLL, and their hashes
# must be equal. Any failing test or differing hash fails the script.
# Usage: scripts/ci/wine.sh [DIR]   (default build-windows-tests)
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=${1:-build-windows-tests}
jobs=$(nproc)
scripts/deps.sh build windows wine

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

# The same scenarios through both builds of the module, sample for sample
# and state for state.
linux=$dir-linux
cmake -S . -B "$linux" -DCMAKE_BUILD_TYPE=Release -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$linux" -j"$jobs" --target phasecurl phasecurl_scenarios
"$linux/tests/scenario/phasecurl_scenarios" "$linux/phasecurl.vst3" >"$dir/scenarios-linux.txt"
# On Windows twice: with the x87 precision that mingw programs start with,
# and with the double precision of programs from Microsoft's compiler.
for x87 in 0x37F 0x27F; do
  out=$dir/scenarios-windows-x87-$x87.txt
  "$wine" "$dir/tests/scenario/phasecurl_scenarios.exe" --x87=$x87 "$dir/phasecurl.vst3" | tr -d '\r' >"$out"
  if ! cmp -s "$dir/scenarios-linux.txt" "$out"; then
    echo "FAIL: the Linux module and the Windows DLL (x87 control $x87) give different scenario hashes:" >&2
    diff "$dir/scenarios-linux.txt" "$out" >"$out.diff" || true
    head -20 "$out.diff" >&2
    exit 1
  fi
done
echo "Scenario hashes equal on Linux and Windows: $(tail -1 "$dir/scenarios-linux.txt")"
