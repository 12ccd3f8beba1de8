#!/usr/bin/env bash
# The tests that load the built bundle as a host does (tests/module,
# tests/host, tests/reliability and the processor's bundle test) under
# Valgrind memcheck. Each test binary runs whole; a failing test, a memcheck
# error or a definite or indirect leak fails the stage.
#
#   scripts/ci/valgrind.sh [BUILD_DIR]      (default: build/test-main)
#
# Valgrind does not emulate the flush-to-zero and denormals-are-zero modes of
# the MXCSR (it warns and computes with subnormals), so a test that compares
# samples bit for bit with a rendering made in the test process itself, where
# subnormals occur, is left to the native and sanitizer runs. Valgrind also
# runs one thread at a time, handing over rarely: the test that races the
# state thread against 100000 blocks belongs to the ThreadSanitizer run, and
# the stress test runs fewer rounds here (PHASECURL_STRESS_ROUNDS).
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=${1:-build/test-main}
export PHASECURL_STRESS_ROUNDS=${PHASECURL_STRESS_ROUNDS:-2000}
# Expected samples computed in the test process, with subnormals on the way;
# and the thread race.
LEFT_OUT='RenderAutomation.SweepsCutoffOnePointPerBlock:StateThreadAgainstProcessing.ProcessNeverWaitsForStateCalls'

mapfile -t binaries < <(ctest --test-dir "$BUILD" --show-only=json-v1 | python3 -c '
import json, sys, re
seen = []
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    if cmd and re.search(r"/tests/(module|host|reliability)/|/tests/processor/processor_bundle_test$", cmd[0]) and cmd[0] not in seen \
            and not cmd[0].endswith((".sh", "cmake")):
        seen.append(cmd[0])
print("\n".join(seen))')

[ ${#binaries[@]} -gt 0 ] || { echo "valgrind: no host-style test binaries in $BUILD" >&2; exit 1; }
failed=0
for bin in "${binaries[@]}"; do
  # Test binaries only (ctest also runs scripts).
  [ -x "$bin" ] && [ "$(head -c 4 "$bin" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  echo "== valgrind: $(basename "$bin")"
  log=$(mktemp)
  if timeout -k 10 1200 valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --track-origins=yes --quiet "$bin" --gtest_brief=1 "--gtest_filter=-$LEFT_OUT" >"$log" 2>&1; then
    tail -n 3 "$log"
  else
    rc=$?
    cat "$log"
    echo "valgrind: FAIL: $(basename "$bin") (exit $rc)" >&2
    failed=1
  fi
  rm -f "$log"
done
exit $failed
