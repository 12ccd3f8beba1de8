#!/usr/bin/env bash
# Builds the bundle and the host tools in build/demo (Release, nothing else),
# shows what a host sees and renders the test signal through the bundle as a
# host does: once with fixed parameter values, once with a Cutoff sweep. It
# installs nothing outside build/demo; it ends by saying how to install.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
tree=build/demo
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DPHASECURL_BUILD_TESTS=OFF \
  -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=ON >/dev/null
cmake --build "$tree" -j"$(nproc)" --target phasecurl_bundle phasecurl-host phasecurl-render

bundle="$PWD/$tree/phasecurl.vst3"
host=$tree/tools/host/phasecurl-host
render=$tree/tools/render/phasecurl-render
demo="$PWD/$tree/files"
echo "Built: $bundle"
echo
"$host" info "$bundle"

mkdir -p "$demo"
"$render" signal "$demo/in.wav" >/dev/null
echo
echo "== render: Cutoff 632.455 Hz, Q 2"
"$host" render "$bundle" "$demo/in.wav" "$demo/allpass.wav" --cutoff 632.455 --q 2
echo "-- against the engine run directly over the file (no host, no module):"
"$render" render "$demo/in.wav" "$demo/reference.wav" \
  --cutoff 632.455 --q 2 --arrival first-block
"$render" compare "$demo/reference.wav" "$demo/allpass.wav"
echo
echo "== render: Cutoff swept from 20 Hz to 20 kHz, Q 2"
"$host" render "$bundle" "$demo/in.wav" "$demo/sweep.wav" --q 2 --automate
echo
echo "Files (mono 32-bit float WAV):"
echo "  $demo/in.wav         the test signal: an impulse, then white noise"
echo "  $demo/allpass.wav    filtered with fixed parameters"
echo "  $demo/sweep.wav      filtered with the Cutoff sweep"
echo "  $demo/reference.wav  the engine's own rendering of allpass.wav's settings"
echo
echo "The bundle carries $bundle/Contents/Resources/moduleinfo.json, from which hosts list it."
echo "To use it in a DAW: cmake --install $tree   (into ~/.vst3; see the README for other folders)"
