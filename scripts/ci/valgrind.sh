#!/usr/bin/env bash
# The host-style test binaries (those that load the built bundle as a host
# does, and the reliability tests: the ctest label "valgrind") under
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
# On its own it installs what it needs and configures and builds the tree
# when that has not been done (under test.sh the main stage's tree is built).
scripts/deps.sh build valgrind
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
export PHASECURL_STRESS_ROUNDS=${PHASECURL_STRESS_ROUNDS:-2000}
# The binaries of the tests labelled "valgrind", each once, with the gtest
# names of their tests labelled "valgrind-skip" (what the notes above leave
# to the other stages): one line "BINARY<TAB>NAME:NAME..." per binary.
mapfile -t runs < <(ctest --test-dir "$BUILD" -L '^valgrind$' --show-only=json-v1 | python3 -c '
import json, sys
order, skip = [], {}
for t in json.load(sys.stdin)["tests"]:
    cmd = t.get("command") or []
    if not cmd:
        continue
    if cmd[0] not in skip:
        order.append(cmd[0])
        skip[cmd[0]] = []
    labels = next((p["value"] for p in t.get("properties", []) if p["name"] == "LABELS"), [])
    if "valgrind-skip" in labels:
        skip[cmd[0]] += [a.split("=", 1)[1] for a in cmd[1:] if a.startswith("--gtest_filter=")]
for b in order:
    print(b + "\t" + ":".join(skip[b]))')

[ ${#runs[@]} -gt 0 ] || { echo "valgrind: no tests labelled valgrind in $BUILD" >&2; exit 1; }
failed=0
for run in "${runs[@]}"; do
  bin=${run%%$'\t'*}
  skipped=${run#*$'\t'}
  echo "== valgrind: $(basename "$bin")"
  log=$(mktemp)
  if timeout -k 10 1200 valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
      --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
      --track-origins=yes --quiet "$bin" --gtest_brief=1 "--gtest_filter=-$skipped" >"$log" 2>&1; then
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
