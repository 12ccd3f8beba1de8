#!/usr/bin/env bash
# Builds the bundle, installs it into build/vst3, shows what a host sees and
# renders the test signal through it as a host does: once with fixed
# parameter values, once with a Cutoff sweep.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPHASECURL_BUILD_TOOLS=ON \
  -DPHASECURL_INSTALL_DIR="$PWD/build/vst3" >/dev/null
cmake --build build -j"$(nproc)"
cmake --install build >/dev/null

bundle="$PWD/build/vst3/phasecurl.vst3"
host=build/tools/host/phasecurl-host
demo="$PWD/build/demo"
echo "Installed: $bundle"
echo
"$host" info "$bundle"

mkdir -p "$demo"
build/tools/render/phasecurl-render signal "$demo/in.wav" >/dev/null
echo
echo "== render: Cutoff 632.455 Hz, Q 2"
"$host" render "$bundle" "$demo/in.wav" "$demo/allpass.wav" --cutoff 632.455 --q 2
echo "-- against the engine run directly over the file (no host, no module):"
build/tools/render/phasecurl-render render "$demo/in.wav" "$demo/reference.wav" \
  --cutoff 632.455 --q 2 --arrival first-block
build/tools/render/phasecurl-render compare "$demo/reference.wav" "$demo/allpass.wav"
echo
echo "== render: Cutoff swept from 20 Hz to 20 kHz, Q 2"
"$host" render "$bundle" "$demo/in.wav" "$demo/sweep.wav" --q 2 --automate
echo
echo "Files (mono 32-bit float WAV):"
echo "  $demo/in.wav         the test signal: an impulse, then white noise"
echo "  $demo/allpass.wav    filtered with fixed parameters"
echo "  $demo/sweep.wav      filtered with the Cutoff sweep"
echo "  $demo/reference.wav  the engine's own rendering of allpass.wav's settings"
