#!/usr/bin/env bash
# Runs the whole test suite from a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)"
scripts/build-windows.sh
ctest --test-dir build --output-on-failure -j"$(nproc)"
