#!/usr/bin/env bash
# Runs the whole test suite from a fresh machine, in stages, each in its own
# build tree under build/ (build/test-STAGE), so that the demo (build/demo)
# and a build by hand (build/) are never rebuilt by it:
#
#   main        build (RelWithDebInfo) into build/test-main and run ctest
#   windows     cross-build the Windows module into build/test-windows and
#               check its exports, imports and moduleinfo.json
#               (scripts/build-windows.sh), then cross-build the test suite
#               there and run it under Wine, and compare the host scenarios
#               of the Linux module and the Windows DLL (scripts/ci/wine.sh)
#   aarch64     cross-build the AArch64 module, phasecurl-host and the test
#               suite into build/test-aarch64 (scripts/build-aarch64.sh), run
#               the suite under qemu-aarch64 and compare the host scenarios and
#               the demo's renders with the x86-64 ones (scripts/ci/aarch64.sh)
#   asan-ubsan  the whole suite built with AddressSanitizer and
#               UndefinedBehaviorSanitizer (no recovery; LeakSanitizer at exit)
#   tsan        the whole suite built with ThreadSanitizer
#   valgrind    the tests that load the built bundle as a host does, under
#               Valgrind memcheck (scripts/ci/valgrind.sh, on build/test-main)
#   ardour      the bundle in Ardour 7, headless (scripts/ci/ardour.sh, on
#               build/test-main)
#   fuzz        every libFuzzer target for a bounded time (scripts/ci/fuzz.sh)
#
# Any failure, sanitizer or Valgrind report, crash or timeout fails its stage,
# and a failed stage fails the run. After each stage, and again in the closing
# summary, it says what that stage ran in this run, read from this run's log
# of the stage only (build/test-logs is emptied when a run starts), and how
# long it took. The summary names the failed stages and ends with one line
# "N passed, N failed" in which each stage counts as one.
#
# For a quick run on a developer machine, PHASECURL_STAGES picks stages (for
# example PHASECURL_STAGES="main tsan"); PHASECURL_FUZZ_SECONDS shortens the
# fuzz runs. With CI=true both are ignored and everything runs in full.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
ALL_STAGES="main windows aarch64 asan-ubsan tsan valgrind ardour fuzz"
if [ "${CI:-}" = "true" ]; then
  STAGES=$ALL_STAGES
  unset PHASECURL_FUZZ_SECONDS
else
  STAGES=${PHASECURL_STAGES:-$ALL_STAGES}
fi
LOGS=$ROOT/build/test-logs

configure_and_build() {  # DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
}

configure_and_test() {  # DIR [cmake options...]
  configure_and_build "$@"
  ctest --test-dir "$1" --output-on-failure -j"$JOBS" --timeout 300
}

stage_main() {
  configure_and_test build/test-main
}

stage_windows() {
  scripts/ci/wine.sh build/test-windows
}

stage_aarch64() {
  scripts/ci/aarch64.sh build/test-aarch64
}

stage_asan-ubsan() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export PHASECURL_CRMATH_ARGS=1000000  # the main stage checks 10^7 against MPFR
  configure_and_test build/test-asan-ubsan -DPHASECURL_SANITIZE=address,undefined -DPHASECURL_BUILD_BENCH=OFF
}

stage_tsan() {
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  export PHASECURL_CRMATH_ARGS=1000000
  configure_and_test build/test-tsan -DPHASECURL_SANITIZE=thread -DPHASECURL_BUILD_BENCH=OFF
}

stage_valgrind() {
  configure_and_build build/test-main
  scripts/ci/valgrind.sh build/test-main
}

stage_ardour() {
  configure_and_build build/test-main
  scripts/ci/ardour.sh build/test-main
}

stage_fuzz() {
  scripts/ci/fuzz.sh build/test-fuzz
}

# What a stage ran, from this run's log of it: one or more lines. Every
# ctest run in the log gives its count and its failed tests; each stage adds
# the lines of its own checks.
ran() {  # STAGE LOG
  local stage=$1 log=$2 lines
  lines=$(sed -E -n 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/ctest: \2 tests, \1 failed/p' "$log"
    sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$log" |
      sed -E -n 's/^\s+[0-9]+ - /failed: /p' | head -n 10)
  case "$stage" in
    windows) lines+=$'\n'$(grep -E '^(Windows module OK|Scenario hashes equal on Linux and Windows|libsndfile for Windows|The demo.s file renders|phasecurl-host.exe under Wine|FAIL)' "$log") ;;
    aarch64) lines+=$'\n'$(grep -E '^(AArch64 module OK|Under qemu-aarch64|x86-64 module of the native build|phasecurl-host for arm64|Scenario hashes equal on x86-64 and AArch64|The demo.s chord renders alike|One bundle holds both|phasecurl-host .* says the same|FAIL)' "$log") ;;
    valgrind)
      local binaries failures
      binaries=$(grep -c '^== valgrind: ' "$log")
      failures=$(grep -c '^valgrind: FAIL: ' "$log")
      [ "$binaries" -gt 0 ] && lines+=$'\n'"memcheck: $binaries test binaries, $failures failed"
      ;;
    ardour) lines+=$'\n'$(grep -E '^== ardour: all checks passed|^ardour: (FAIL: |.*, (exact|bound) check )' "$log" |
      sed -E 's/^(== )?ardour: //') ;;
    fuzz) lines+=$'\n'$(awk '/^== fuzz: / { if (t != "") print t; t = $3 ": " }
      /^Done [0-9]+ runs/ { t = t $0 } /^fuzz: FAIL/ { t = t $0 } END { if (t != "") print t }' "$log") ;;
  esac
  lines=$(printf '%s\n' "$lines" | grep -v '^\s*$')
  # A stage that stopped before any of its checks: the last line it printed.
  [ -n "$lines" ] || lines="no checks ran; last line of the log: $(grep -v '^\s*$' "$log" | tail -n 1)"
  printf '%s\n' "$lines"
}

# The package groups of the chosen stages, checked (and as root installed)
# once before any stage runs, so that a machine without them hears every
# missing package in one message.
groups_of() {  # STAGE
  case "$1" in
    windows) echo "build windows wine" ;;
    aarch64) echo "build aarch64" ;;
    valgrind) echo "build valgrind" ;;
    ardour) echo "build ardour" ;;
    fuzz) echo "build fuzz" ;;
    *) echo "build" ;;
  esac
}

declare -A RESULT DURATION RAN
passed=0
failed=0
failed_stages=""
for stage in $STAGES; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "test.sh: unknown stage $stage (stages: $ALL_STAGES)" >&2
    exit 2
  fi
done
groups=()
for stage in $STAGES; do
  for group in $(groups_of "$stage"); do groups+=("$group"); done
done
if ! scripts/deps.sh "${groups[@]}"; then
  echo "test.sh: the packages above are needed by the stages $STAGES; nothing was run" >&2
  exit 1
fi
rm -rf "$LOGS"
mkdir -p "$LOGS"
for stage in $STAGES; do
  echo "=================== stage $stage ==================="
  start=$(date +%s)
  ( set -e; "stage_$stage" ) 2>&1 | tee "$LOGS/$stage.log"
  rc=${PIPESTATUS[0]}
  DURATION[$stage]=$(( $(date +%s) - start ))
  if [ "$rc" -eq 0 ]; then
    RESULT[$stage]=passed
    passed=$((passed + 1))
  else
    RESULT[$stage]="FAILED (exit $rc)"
    failed=$((failed + 1))
    failed_stages+=" $stage"
  fi
  RAN[$stage]=$(ran "$stage" "$LOGS/$stage.log")
  echo "=================== stage $stage: ${RESULT[$stage]} in ${DURATION[$stage]} s"
  printf '%s\n' "${RAN[$stage]}" | sed 's/^/  /'
done

echo
echo "=================== summary ==================="
for stage in $STAGES; do
  printf '%-11s %-18s %5s s\n' "$stage" "${RESULT[$stage]}" "${DURATION[$stage]}"
  printf '%s\n' "${RAN[$stage]}" | sed 's/^/              /'
done
echo "Failed stages:${failed_stages:- none}"
echo "Logs of this run: $LOGS"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
