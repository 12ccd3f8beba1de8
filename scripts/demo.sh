#!/usr/bin/env bash
# Builds the bundle, installs it into build/vst3, shows what a host sees and
# runs an ordinary sound file (a stereo 16-bit WAV made with sox) through it
# with phasecurl-host render: once with fixed parameter values, once with a
# Cutoff ramp; then plots the measured response with phasecurl-host measure.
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
reference="$(dirname "$host")/../render/phasecurl-render"
# An ordinary sound file: six seconds of a plucked chord, stereo, 16-bit PCM.
sox -n -r 44100 -b 16 -c 2 "$demo/chord.wav" \
  synth 6 pluck A2 pluck E3 pluck A3 pluck C#4 pluck E4 delay 0 0.05 0.1 0.15 0.2 remix 1,3,5 2,4,5 norm -3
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
"$reference" render "$demo/chord.wav" "$demo/reference.wav" --cutoff 632.455 --q 2
"$reference" compare "$demo/reference.wav" "$demo/chord-allpass-float.wav"
echo
echo "== measure: phase and group delay against the analytic allpass, three settings at 48 kHz"
"$host" measure "$bundle" --cutoff 200 --q 0.7 --cutoff 1000 --q 2 --cutoff 5000 --q 8 \
  --svg "$demo/response.svg" --csv "$demo/response.csv"
echo
echo "Files:"
echo "  $demo/chord.wav              the input: a plucked chord, stereo 16-bit WAV"
echo "  $demo/chord-allpass.wav      filtered with Cutoff 632.455 Hz, Q 2 (same format as the input)"
echo "  $demo/chord-sweep.wav        filtered with the Cutoff ramp"
echo "  $demo/chord-allpass-float.wav, reference.wav  the comparison's float files"
echo "  $demo/response.svg           the plot: measured phase and group delay against the analytic allpass"
echo "  $demo/response.csv           every point of the plot"
