#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each for a bounded time from its
# committed seed corpus (fuzz/corpus/<target>, copied into a scratch corpus
# so the seeds stay as committed). A crash, a sanitizer report, a broken
# invariant, a slow input (over 10 s) or a run that overstays its time fails
# the stage; the input that did it is left in BUILD_DIR/artifacts.
#
#   scripts/ci/fuzz.sh [BUILD_DIR]      (default: build/test-fuzz)
#   PHASECURL_FUZZ_SECONDS=N            time per target (default 60)
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test-fuzz}
SECONDS_PER_TARGET=${PHASECURL_FUZZ_SECONDS:-60}
. scripts/ci/clang_version.sh
scripts/deps.sh build fuzz

CC=clang-$PHASECURL_CLANG_VERSION CXX=clang++-$PHASECURL_CLANG_VERSION \
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPHASECURL_BUILD_FUZZ=ON -DPHASECURL_SANITIZE=address,undefined \
  -DPHASECURL_BUILD_TESTS=OFF -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
# The targets as fuzz/CMakeLists.txt lists them.
mapfile -t TARGETS <"$BUILD/fuzz/targets.txt"
[ ${#TARGETS[@]} -gt 0 ] || { echo "fuzz: no targets in $BUILD/fuzz/targets.txt" >&2; exit 1; }

# A stream may claim any length; the state reader allocates nothing on a
# claim, so an allocation that big would stop the run.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$BUILD/artifacts"
failed=0
for t in "${TARGETS[@]}"; do
  work=$BUILD/corpus-work/$t
  rm -rf "$work"
  mkdir -p "$work"
  echo "== fuzz: $t for $SECONDS_PER_TARGET s"
  if timeout -k 10 $((SECONDS_PER_TARGET + 60)) "$BUILD/fuzz/fuzz_$t" \
      -max_total_time="$SECONDS_PER_TARGET" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$BUILD/artifacts/$t-" "$work" "fuzz/corpus/$t" >"$BUILD/fuzz-$t.log" 2>&1; then
    grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$BUILD/fuzz-$t.log" || true
  else
    rc=$?
    tail -n 60 "$BUILD/fuzz-$t.log"
    echo "fuzz: FAIL: $t (exit $rc); inputs in $BUILD/artifacts" >&2
    failed=1
  fi
done
exit $failed
