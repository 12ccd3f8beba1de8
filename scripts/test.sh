#!/usr/bin/env bash
# Runs the whole test suite from a fresh machine, in stages:
#
#   main        build (RelWithDebInfo) into build/ and run ctest
#   windows     cross-build the Windows module and check its exports and
#               imports (scripts/build-windows.sh), then cross-build the test
#               suite and run it under Wine (scripts/ci/wine.sh)
#   asan-ubsan  the whole suite built with AddressSanitizer and
#               UndefinedBehaviorSanitizer (no recovery; LeakSanitizer at exit)
#   tsan        the whole suite built with ThreadSanitizer
#   valgrind    the tests that load the built bundle as a host does, under
#               Valgrind memcheck (scripts/ci/valgrind.sh)
#   ardour      the bundle in Ardour 7, headless (scripts/ci/ardour.sh)
#   fuzz        every libFuzzer target for a bounded time (scripts/ci/fuzz.sh)
#
# Any failure, sanitizer or Valgrind report, crash or timeout fails its stage,
# and a failed stage fails the run. The closing summary lists every stage with
# its result and duration, repeats the ctest summary line of the main run, and
# ends with one line "N passed, N failed" in which each stage counts as one.
#
# For a quick run on a developer machine, PHASECURL_STAGES picks stages (for
# example PHASECURL_STAGES="main tsan"); PHASECURL_FUZZ_SECONDS shortens the
# fuzz runs. With CI=true both are ignored and everything runs in full.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
JOBS=$(nproc)
ALL_STAGES="main windows asan-ubsan tsan valgrind ardour fuzz"
if [ "${CI:-}" = "true" ]; then
  STAGES=$ALL_STAGES
  unset PHASECURL_FUZZ_SECONDS
else
  STAGES=${PHASECURL_STAGES:-$ALL_STAGES}
fi
LOGS=$ROOT/build-logs
mkdir -p "$LOGS"

configure_and_test() {  # DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j"$JOBS"
  ctest --test-dir "$dir" --output-on-failure -j"$JOBS" --timeout 300
}

stage_main() {
  scripts/deps.sh build
  configure_and_test build
}

stage_windows() {
  scripts/build-windows.sh
  scripts/ci/wine.sh build-windows-tests
}

stage_asan-ubsan() {
  scripts/deps.sh build
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  configure_and_test build-asan -DPHASECURL_SANITIZE=address,undefined -DPHASECURL_BUILD_BENCH=OFF
}

stage_tsan() {
  scripts/deps.sh build
  export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
  configure_and_test build-tsan -DPHASECURL_SANITIZE=thread -DPHASECURL_BUILD_BENCH=OFF
}

stage_valgrind() {
  scripts/deps.sh build valgrind
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$JOBS"
  scripts/ci/valgrind.sh build
}

stage_ardour() {
  scripts/deps.sh build ardour
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$JOBS"
  scripts/ci/ardour.sh build
}

stage_fuzz() {
  scripts/deps.sh build fuzz
  scripts/ci/fuzz.sh build-fuzz
}

declare -A RESULT DURATION
passed=0
failed=0
for stage in $STAGES; do
  if ! declare -F "stage_$stage" >/dev/null; then
    echo "test.sh: unknown stage $stage (stages: $ALL_STAGES)" >&2
    exit 2
  fi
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
  fi
  echo "=================== stage $stage: ${RESULT[$stage]} in ${DURATION[$stage]} s"
done

echo
echo "=================== summary ==================="
for stage in $STAGES; do
  printf '%-11s %-18s %5s s\n' "$stage" "${RESULT[$stage]}" "${DURATION[$stage]}"
done
if [ -f "$LOGS/main.log" ]; then
  summary=$(grep -E '^[0-9]+% tests passed' "$LOGS/main.log" | tail -1)
  echo "main ctest: ${summary:-no ctest summary (the build failed?)}"
fi
echo "Logs: $LOGS"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
