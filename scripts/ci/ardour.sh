#!/usr/bin/env bash
# The built bundle in Ardour 7, headless: scan, render, save, reload.
#
#   scripts/ci/ardour.sh [BUILD_DIR]      (default: build/test-main)
#
# 1. ardour-vst3-scanner loads the module and writes its cache entry; the
#    scanner exits 0 even when loading fails, so its output and the cache
#    file are checked instead.
# 2. A session with one mono track plays the fixed test signal through the
#    plug-in with Cutoff and Q away from their defaults; the bounced track
#    must equal the reference rendering of phasecurl-render bit for bit.
# 3. The saved session must hold the processor's component state (the eight
#    bytes of the two floats). With Ardour's own copies of the values set back
#    to the defaults, the session is reopened: the values must come back from
#    the component state, and a second bounce must equal the reference again.
#
# 4. A preset that phasecurl-host suggest --preset writes into the user's VST 3
#    preset folder is listed by Ardour for the plug-in and loaded on a fresh
#    track; the bounce must equal phasecurl-host render --preset of the same
#    file bit for bit.
#
# Everything runs in a temporary folder (HOME, XDG_CONFIG_HOME and
# XDG_CACHE_HOME point into it) and under timeout. Exit 0 when every check
# passes; the folder is kept on failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
# On its own it installs what it needs and configures and builds what it
# uses (the bundle and the reference renderer) when that has not been done.
scripts/deps.sh build ardour
BUILD=${1:-build/test-main}
[ -f "$BUILD/CMakeCache.txt" ] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target phasecurl_bundle phasecurl-render phasecurl-host
BUILD=$(cd "$BUILD" && pwd)
REFERENCE=$BUILD/tools/reference-render/phasecurl-render
HOST_TOOL=$BUILD/tools/phasecurl-host/phasecurl-host
BUNDLE=$BUILD/phasecurl.vst3
LUA=$ROOT/tests/ardour

RATE=48000
SECONDS_OF_SIGNAL=3
CUTOFF=440
Q=7.25

[ -x "$REFERENCE" ] || { echo "ardour: $REFERENCE is missing (build the tools first)" >&2; exit 1; }
[ -d "$BUNDLE" ] || { echo "ardour: $BUNDLE is missing" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/phasecurl-ardour.XXXXXX")
keep=1
trap '[ $keep = 0 ] && rm -rf "$WORK" || echo "ardour: work folder kept: $WORK"' EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$WORK/vst3"
cp -r "$BUNDLE" "$WORK/vst3/"
# The scanner stamps its cache file with the module's modification time cut
# to whole seconds, and Ardour then finds the cache older than a module whose
# time has a fraction of a second (so, every fresh build) and ignores it:
# the copy gets a whole-second time in the past.
find "$WORK/vst3" -exec touch -d "@$(( $(date +%s) - 60 ))" {} +
SO=$WORK/vst3/phasecurl.vst3/Contents/x86_64-linux/phasecurl.so
export VST3_PATH=$WORK/vst3

step() { echo "== ardour: $*"; }
die() { echo "ardour: FAIL: $*" >&2; exit 1; }

run_lua() {
  local log=$1; shift
  # The session interpreter can hang on teardown; a timeout turns that into a failure.
  if ! timeout -k 10 300 ardour7-lua "$@" >"$log" 2>&1; then
    cat "$log"
    die "ardour7-lua $(basename "$1") failed (exit status or timeout)"
  fi
  if grep -q '^FAIL: ' "$log"; then cat "$log"; die "$(basename "$1") reported a failure"; fi
}

step "scan"
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout -k 5 60 /usr/lib/ardour7/ardour-vst3-scanner -v "$WORK/vst3/phasecurl.vst3" \
  >"$WORK/scan.log" 2>&1 || { cat "$WORK/scan.log"; die "the scanner failed or timed out"; }
cat "$WORK/scan.log"
grep -q 'Found Plugin: Quillstone 2nd-order allpass example$' "$WORK/scan.log" || die "the scanner found no plug-in"
CACHE=$XDG_CACHE_HOME/ardour7/vst/$(printf '%s' "$SO" | sha1sum | cut -d' ' -f1).v3i
[ -f "$CACHE" ] || die "no scanner cache file $CACHE"
python3 - "$CACHE" <<'PY' || die "the scanner cache does not describe the plug-in"
import sys, xml.etree.ElementTree as ET
want = {"name": "Quillstone 2nd-order allpass example", "vendor": "Nuvelant",
        "category": "Fx|Filter", "n_inputs": "1", "n_outputs": "1"}
entries = [e for e in ET.parse(sys.argv[1]).iter() if "uid" in e.attrib]
if len(entries) != 1:
    sys.exit("cache: %d plug-in entries, expected 1" % len(entries))
got = entries[0].attrib
bad = {k: got.get(k) for k, v in want.items() if got.get(k) != v}
print("cache:", {k: got.get(k) for k in ("uid", "name", "vendor", "category", "version", "sdk-version", "n_inputs", "n_outputs")})
if bad:
    sys.exit("cache: unexpected %s" % bad)
PY

step "test signal and reference"
FRAMES=$("$REFERENCE" signal "$WORK/signal.wav" --seconds "$SECONDS_OF_SIGNAL" --rate "$RATE")
# Ardour hands the processor the normalized values as 32-bit floats, so the
# reference maps float(normalized) as well: a float holds a normalized value
# to within 2^-25, which moves Cutoff by at most ln(1000) * 2^-25 (2.1e-7)
# of itself and Q by at most 9.5 * 2^-25 (2.9e-7) before the processor
# rounds the plain value to a float (440 Hz arrives as 440.00003, Q 7.25 as
# 7.2499995). The values reach the processor before the bounce starts (the
# session script waits for the engine's idle cycles to deliver them); the
# bounce's own re-activation then starts the filter on them. Should they
# arrive only in the bounce's first block instead, the filter glides to them
# from the defaults: the second reference. Each also exists with the values
# carried as doubles, to show how far the float transport moves the output.
for arrival in before-activation first-block; do
  for normalized in float double; do
    "$REFERENCE" render "$WORK/signal.wav" "$WORK/reference-$arrival-$normalized.wav" \
      --cutoff "$CUTOFF" --q "$Q" --normalized "$normalized" --arrival "$arrival"
  done
done

step "session"
SESSION=$WORK/session
run_lua "$WORK/create.log" "$LUA/create_session.lua" "$SESSION" phasecurl "$RATE"
python3 "$LUA/add_region.py" "$SESSION/phasecurl.ardour" "$WORK/signal.wav" "$FRAMES" "$RATE"

step "render: Cutoff $CUTOFF Hz, Q $Q"
run_lua "$WORK/render.log" "$LUA/render.lua" "$SESSION" phasecurl "$FRAMES" "$CUTOFF" "$Q"
cat "$WORK/render.log" | grep -E '^(PARAM|BOUNCED) ' || true
BOUNCED=$(sed -n 's/^BOUNCED //p' "$WORK/render.log")
[ -f "$BOUNCED" ] || die "no bounced file"
# Two comparisons, each labelled as such: the exact one against the reference
# that models Ardour's float transport of the values (must be equal bit for
# bit), and the bounded one against the reference with the values carried as
# doubles (differs by what the float transport moves the values, within 1e-5).
check_render() {  # BOUNCED_FILE WHAT
  local arrival result
  if result=$("$REFERENCE" compare "$WORK/reference-before-activation-float.wav" "$1"); then
    arrival=before-activation
    echo "ardour: $2, exact check against the float-transport reference (values in place before the bounce): ${result#compare: }"
  elif result=$("$REFERENCE" compare "$WORK/reference-first-block-float.wav" "$1"); then
    arrival=first-block
    echo "ardour: $2, exact check against the gliding float-transport reference (values arrived in the bounce's first block): ${result#compare: }"
  else
    die "$2 differs from both float-transport references"
  fi
  result=$("$REFERENCE" compare "$WORK/reference-$arrival-double.wav" "$1" --max-abs 1e-5) ||
    die "$2 is further from the double-precision reference than the float transport explains: $result"
  echo "ardour: $2, bound check against the double-transport reference: $(printf '%s\n' "$result" | sed 's/^compare: //' | awk 'NR > 1 { printf "; " } { printf "%s", $0 }')"
}
check_render "$BOUNCED" "Ardour's rendering"

step "saved state"
read -r want_cutoff want_q < <("$REFERENCE" plain --cutoff "$CUTOFF" --q "$Q" --normalized float)
python3 "$LUA/session_state.py" check "$SESSION/phasecurl.ardour" "$want_cutoff" "$want_q" ||
  die "the session does not hold the processor's state"
# Ardour keeps its own copies of the values beside the component state; set
# them back to the defaults so that only the component state can restore them.
python3 "$LUA/session_state.py" forget "$SESSION/phasecurl.ardour"

step "reload"
run_lua "$WORK/reload.log" "$LUA/reload.lua" "$SESSION" phasecurl "$FRAMES"
grep -E '^(PARAM|BOUNCED) ' "$WORK/reload.log" || true
python3 - "$WORK/reload.log" "$want_cutoff" "$want_q" <<'PY' || die "the parameter values did not come back"
import struct, sys
want = [float(sys.argv[2]), float(sys.argv[3])]
got = {}
for line in open(sys.argv[1]):
    if line.startswith("PARAM "):
        _, n, v = line.split()
        got[int(n)] = float(v)
for n, w in enumerate(want):
    if n not in got:
        sys.exit("reload: no value for parameter %d" % n)
    # Ardour reports the float of the component state as a double: exactly that float.
    as_float = struct.unpack("<f", struct.pack("<f", w))[0]
    if got[n] != as_float:
        sys.exit("reload: parameter %d is %r, expected %r" % (n, got[n], w))
print("reload: parameters", got, "as saved")
PY
REBOUNCED=$(sed -n 's/^BOUNCED //p' "$WORK/reload.log")
[ -f "$REBOUNCED" ] || die "no bounced file after reload"
check_render "$REBOUNCED" "the reloaded session's rendering"

step "preset round trip"
PRESET=phasecurl-round-trip
PRESET_FILE="$HOME/.vst3/presets/Nuvelant/Quillstone 2nd-order allpass example/$PRESET.vstpreset"
"$HOST_TOOL" suggest "$WORK/vst3/phasecurl.vst3" peak "$WORK/signal.wav" --preset "$PRESET" >"$WORK/suggest.log" 2>&1 ||
  { cat "$WORK/suggest.log"; die "suggest --preset failed"; }
grep -F "preset written: $PRESET_FILE" "$WORK/suggest.log" || { cat "$WORK/suggest.log"; die "suggest wrote no $PRESET_FILE"; }
PRESET_SESSION=$WORK/preset-session
run_lua "$WORK/create-preset.log" "$LUA/create_session.lua" "$PRESET_SESSION" phasecurl "$RATE"
python3 "$LUA/add_region.py" "$PRESET_SESSION/phasecurl.ardour" "$WORK/signal.wav" "$FRAMES" "$RATE"
run_lua "$WORK/preset.log" "$LUA/preset.lua" "$PRESET_SESSION" phasecurl "$FRAMES" "$PRESET"
grep -E '^(PRESET|PARAM|BOUNCED) ' "$WORK/preset.log" || true
PRESET_BOUNCED=$(sed -n 's/^BOUNCED //p' "$WORK/preset.log")
[ -f "$PRESET_BOUNCED" ] || die "no bounced file with the preset"
"$HOST_TOOL" render "$WORK/vst3/phasecurl.vst3" "$WORK/signal.wav" "$WORK/host-preset.wav" --preset "$PRESET_FILE" \
  --format wav-float --quiet || die "phasecurl-host render --preset failed"
result=$("$REFERENCE" compare "$WORK/host-preset.wav" "$PRESET_BOUNCED") ||
  die "Ardour's rendering with the preset differs from phasecurl-host render --preset: $result"
echo "ardour: the preset loaded in Ardour against phasecurl-host render --preset: ${result#compare: }"

keep=${PHASECURL_KEEP_ARDOUR_WORK:+1}; keep=${keep:-0}
step "all checks passed"
