#!/usr/bin/env bash
# Builds the bundle and the host tools in build/demo (Release, nothing else),
# shows what a host sees and runs an ordinary sound file (a stereo 16-bit WAV
# made with sox) through it with phasecurl-host render: once with fixed
# parameter values, once with a Cutoff ramp, then plots its measured response
# with phasecurl-host measure, and ends by asking phasecurl-host suggest for
# the settings that lower the file's peak the most. It installs nothing
# outside build/demo; it ends by saying how to install.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
tree=build/demo
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=Release -DPHASECURL_BUILD_TESTS=OFF \
  -DPHASECURL_BUILD_BENCH=OFF -DPHASECURL_BUILD_TOOLS=ON >/dev/null
cmake --build "$tree" -j"$(nproc)" --target phasecurl_bundle phasecurl-host phasecurl-render

bundle="$PWD/$tree/phasecurl.vst3"
host=$PWD/$tree/tools/phasecurl-host/phasecurl-host
render=$tree/tools/reference-render/phasecurl-render
demo="$PWD/$tree/files"
echo "Built: $bundle"
echo "       $host   (the host tool; cmake --install puts it on PATH, see the end)"
echo
"$host" info "$bundle"

mkdir -p "$demo"
# An ordinary sound file: six seconds of a plucked chord, stereo, 16-bit PCM.
scripts/demo-chord.sh "$demo/chord.wav"
echo
echo "== render: $demo/chord.wav with Cutoff 632.455 Hz and Q 2"
"$host" render "$bundle" "$demo/chord.wav" "$demo/chord-allpass.wav" --cutoff 632.455 --q 2
echo
echo "== render: the same file with Cutoff moving from 200 Hz to 8 kHz over it, Q 4"
"$host" render "$bundle" "$demo/chord.wav" "$demo/chord-sweep.wav" --ramp cutoff=200:8000 --q 4
echo
echo "-- a float copy of the first render against the engine run directly over each channel (no host, no module):"
"$host" render "$bundle" "$demo/chord.wav" "$demo/chord-allpass-float.wav" --cutoff 632.455 --q 2 \
  --format wav-float --quiet
"$render" render "$demo/chord.wav" "$demo/reference.wav" --cutoff 632.455 --q 2
"$render" compare "$demo/reference.wav" "$demo/chord-allpass-float.wav"
echo
echo "== measure: phase and group delay against the analytic allpass, three settings at 48 kHz"
"$host" measure "$bundle" --cutoff 200 --q 0.7 --cutoff 1000 --q 2 --cutoff 5000 --q 8 \
  --svg "$demo/response.svg" --csv "$demo/response.csv"
echo
echo "== suggest: the Cutoff and Q that lower the chord's peak the most, written at once"
"$host" suggest "$bundle" peak "$demo/chord.wav" --render "$demo/chord-suggested.wav"
echo
echo "Files:"
echo "  $demo/chord.wav              the input: a plucked chord, stereo 16-bit WAV"
echo "  $demo/chord-allpass.wav      filtered with Cutoff 632.455 Hz, Q 2 (same format as the input)"
echo "  $demo/chord-sweep.wav        filtered with the Cutoff ramp"
echo "  $demo/chord-allpass-float.wav, reference.wav  the comparison's float files"
echo "  $demo/response.svg           the plot: measured phase and group delay against the analytic allpass"
echo "  $demo/response.csv           every point of the plot"
echo "  $demo/chord-suggested.wav    filtered with the settings that suggest found for the lowest peak"
echo
echo "The bundle carries $bundle/Contents/Resources/moduleinfo.json, from which hosts list it."
echo "The host tool used above: $host"
echo "To use the plug-in in a DAW and the tool by its name: cmake --install $tree"
echo "  (the bundle into ~/.vst3, phasecurl-host into ~/.local/bin; see the README for other folders)"
