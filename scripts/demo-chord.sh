#!/usr/bin/env bash
# The demo's sound file: six seconds of a plucked chord, stereo, 16-bit PCM
# at 44.1 kHz, made with sox (scripts/demo.sh and the Windows stage's
# comparison of both builds use it).
#
#   scripts/demo-chord.sh OUT.wav
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 OUT.wav" >&2; exit 2; }
sox -n -r 44100 -b 16 -c 2 "$1" \
  synth 6 pluck A2 pluck E3 pluck A3 pluck C#4 pluck E4 delay 0 0.05 0.1 0.15 0.2 remix 1,3,5 2,4,5 norm -3
