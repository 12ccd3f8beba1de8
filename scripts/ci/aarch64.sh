#!/usr/bin/env bash
# The AArch64 build proven under qemu: scripts/build-aarch64.sh cross-builds
# and checks the module, phasecurl-host and the test suite in BUILD_DIR, then
# the suite runs under qemu-aarch64 (user mode: each test binary is an arm64
# Linux program on this machine's kernel, with Debian's arm64 libraries). Of
# the suite it runs everything a cross build carries: the fast maths with the
# NEON lanes against the scalar functions over the table of arguments that
# the AVX2 lanes are checked on, the glide on NEON against the per-sample loop
# and the golden hashes, the parameter rules and the correctly rounded exp
# and log against their table of bits, the processor with its flush mode read
# from the FPCR inside the parameter intake and after process, the module
# loaded from its bundle, and the reliability tests. It leaves out what needs
# the developer tools or runs the host tool from a test binary (the tool's
# own test binaries, the install test, MPFR's 10^7 arguments; the main stage
# runs them on x86-64), and the sanitizer, Valgrind and fuzz runs.
#
# Then the same host scenarios (the seeds and count that the Windows stage
# compares) run through the x86-64 module of the native build and through the
# AArch64 one, and their hashes must be equal; the demo's chord rendered by
# the arm64 phasecurl-host under qemu must equal the x86-64 render sample for
# sample, with fixed settings, a ramp and --automate; one bundle with both
# modules, installed by the two builds in turn, must load in both tools; and
# suggest and measure, run through that bundle, must print the same reports.
# Any failing test or difference fails the script.
#
#   scripts/ci/aarch64.sh [BUILD_DIR]   (default: build/aarch64)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/aarch64}
jobs=$(nproc)
scripts/deps.sh build aarch64
scripts/build-aarch64.sh "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
qemu=$(command -v qemu-aarch64)

ctest --test-dir "$BUILD" --output-on-failure -j"$jobs" --timeout 300 | tee "$BUILD/ctest-qemu.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
# What the run held of the checks that matter most here.
passed() { grep -cE "Test +#[0-9]+: ($1)[ /].*Passed" "$BUILD/ctest-qemu.log" || true; }
echo "Under qemu-aarch64: NEON lanes against the scalar functions $(passed '[a-z0-9]+\.FastMathX4\.LanesMatchTheScalarFunctions') passed;" \
  "the glide on NEON against the per-sample loop and the golden hashes $(passed '[a-z0-9]+\.Widths/[A-Za-z]+\.[A-Za-z0-9]+/neon') passed" \
  "($(passed '[a-z0-9]+\.Widths/Golden\.[A-Za-z0-9]+/neon') golden);" \
  "the flush mode from the FPCR $(passed 'Process\.FlushToZeroInsideTheCallAndTheHostsModeAfterIt|[a-z0-9]+\.CrMath\.SameBitsWithFlushToZeroAndDenormalsAreZero') passed"

# The same scenarios through both builds of the module, sample for sample
# and state for state.
native=$BUILD/native
cmake -S . -B "$native" -DPHASECURL_BUILD_TESTS=ON >/dev/null
cmake --build "$native" -j"$jobs" --target phasecurl_scenarios phasecurl-host phasecurl-render >/dev/null
"$native/tests/scenario/phasecurl_scenarios" "$native/phasecurl.vst3" >"$BUILD/scenarios-x86_64.txt"
"$qemu" "$BUILD/tests/scenario/phasecurl_scenarios" "$BUILD/phasecurl.vst3" >"$BUILD/scenarios-aarch64.txt"
if ! cmp -s "$BUILD/scenarios-x86_64.txt" "$BUILD/scenarios-aarch64.txt"; then
  echo "FAIL: the x86-64 module and the AArch64 module give different scenario hashes:" >&2
  diff "$BUILD/scenarios-x86_64.txt" "$BUILD/scenarios-aarch64.txt" | head -20 >&2 || true
  exit 1
fi
echo "Scenario hashes equal on x86-64 and AArch64: $(tail -1 "$BUILD/scenarios-x86_64.txt")"

# phasecurl-host for arm64 under qemu against the x86-64 one.
linux=$native/tools/phasecurl-host/phasecurl-host
render=$native/tools/reference-render/phasecurl-render
arm=$BUILD/tools/phasecurl-host/phasecurl-host
work=$BUILD/qemu-tool
rm -rf "$work"
mkdir -p "$work"
fail=0
scripts/demo-chord.sh "$work/chord.wav"
for settings in "--cutoff 632.455 --q 2" "--ramp cutoff=200:8000 --q 4" "--automate --q 2 --block 100"; do
  # shellcheck disable=SC2086
  "$linux" render "$native/phasecurl.vst3" "$work/chord.wav" "$work/x86_64.wav" $settings --format wav-float --quiet
  # shellcheck disable=SC2086
  if ! out=$("$qemu" "$arm" render "$BUILD/phasecurl.vst3" "$work/chord.wav" "$work/aarch64.wav" $settings \
    --format wav-float 2>&1) || [[ $out != *"every input sample finite"* ]]; then
    echo "FAIL: the arm64 phasecurl-host render with $settings:"$'\n'"$out" >&2
    fail=1
    continue
  fi
  if "$render" compare "$work/x86_64.wav" "$work/aarch64.wav" >/dev/null; then
    echo "The demo's chord renders alike on x86-64 and AArch64 with $settings"
  else
    echo "FAIL: the arm64 render with $settings differs from the x86-64 one" >&2
    fail=1
  fi
done

# One bundle for both processors: the native build installed first, the
# AArch64 build into the same folder after it; each tool loads its own
# module from it.
stage=$work/install
cmake -E env DESTDIR="$stage" PHASECURL_INSTALL_DIR=/vst3 cmake --install "$native" >/dev/null
cmake -E env DESTDIR="$stage" PHASECURL_INSTALL_DIR=/vst3 cmake --install "$BUILD" >/dev/null
both=$stage/vst3/phasecurl.vst3
for file in Contents/x86_64-linux/phasecurl.so Contents/aarch64-linux/phasecurl.so Contents/Resources/moduleinfo.json; do
  [ -f "$both/$file" ] || { echo "FAIL: the merged bundle has no $file" >&2; fail=1; }
done
if ! cmp -s "$both/Contents/x86_64-linux/phasecurl.so" "$native/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so"; then
  echo "FAIL: installing the AArch64 build changed the installed x86-64 module" >&2
  fail=1
fi
for run in "$linux" "$qemu $arm"; do
  # shellcheck disable=SC2086
  if ! out=$($run info "$both" 2>&1) || [[ $out != *"agrees with the factory"* ]]; then
    echo "FAIL: $run info on the bundle of both processors:"$'\n'"$out" >&2
    fail=1
  fi
done
[ "$fail" -eq 0 ] && echo "One bundle holds both modules (Contents/x86_64-linux, Contents/aarch64-linux); each tool loads its own"

# suggest gives the same answer on both (its search runs the module and
# compares peaks), and measure prints the same report. Both tools take the
# bundle of both processors from VST3_PATH, so even the bundle's name in
# their output is the same. (measure's CSV holds the tool's own double
# arithmetic through each system's maths library, whose last printed digit
# may differ, so the report is compared, not the CSV.)
same_report() {  # WHAT ARGS...
  local what=$1 x86 arm64
  shift
  x86=$(VST3_PATH=$stage/vst3 "$linux" "$@" 2>&1)
  arm64=$(VST3_PATH=$stage/vst3 "$qemu" "$arm" "$@" 2>&1)
  if [ -n "$x86" ] && [ "$x86" = "$arm64" ]; then
    echo "phasecurl-host $what says the same on x86-64 and AArch64: $(printf '%s\n' "$x86" | grep -m1 -E '^best|-180 deg at' | sed 's/^ *//; s/  */ /g' || true)"
  else
    echo "FAIL: phasecurl-host $what differs between x86-64 and AArch64:" >&2
    diff <(printf '%s\n' "$x86") <(printf '%s\n' "$arm64") | head -20 >&2 || true
    fail=1
  fi
}
same_report "suggest peak" suggest peak "$work/chord.wav"
same_report "measure" measure --cutoff 632 --q 2 --cutoff 5000 --q 8

[ "$fail" -eq 0 ] || exit 1
