#!/usr/bin/env bash
# The built bundle in Ardour 7, headless: scan, render, save, reload.
#
#   scripts/ci/ardour.sh [BUILD_DIR]      (default: build)
#
# 1. ardour-vst3-scanner loads the module and writes its cache entry; the
#    scanner exits 0 even when loading fails, so its output and the cache
#    file are checked instead.
# 2. A session with one mono track plays the fixed test signal through the
#    plug-in with Cutoff and Q away from their defaults; the bounced track
#    must equal the reference rendering of phasecurl-render bit for bit.
# 3. The saved session is reopened: the parameter values must come back from
#    the component state, and a second bounce must equal the reference again.
#
# Everything runs in a temporary folder (HOME, XDG_CONFIG_HOME and
# XDG_CACHE_HOME point into it) and under timeout. Exit 0 when every check
# passes; the folder is kept on failure.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$PWD
BUILD=$(cd "${1:-build}" && pwd)
RENDER=$BUILD/tools/render/phasecurl-render
BUNDLE=$BUILD/phasecurl.vst3
LUA=$ROOT/tests/ardour

RATE=48000
SECONDS_OF_SIGNAL=3
CUTOFF=2500
Q=3

[ -x "$RENDER" ] || { echo "ardour: $RENDER is missing (build the tools first)" >&2; exit 1; }
[ -d "$BUNDLE" ] || { echo "ardour: $BUNDLE is missing" >&2; exit 1; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/phasecurl-ardour.XXXXXX")
keep=1
trap '[ $keep = 0 ] && rm -rf "$WORK" || echo "ardour: work folder kept: $WORK"' EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$WORK/vst3"
cp -r "$BUNDLE" "$WORK/vst3/"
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
FRAMES=$("$RENDER" signal "$WORK/signal.wav" --seconds "$SECONDS_OF_SIGNAL" --rate "$RATE")
"$RENDER" render "$WORK/signal.wav" "$WORK/reference.wav" --cutoff "$CUTOFF" --q "$Q"

step "session"
SESSION=$WORK/session
run_lua "$WORK/create.log" "$LUA/create_session.lua" "$SESSION" phasecurl "$RATE"
python3 "$LUA/add_region.py" "$SESSION/phasecurl.ardour" "$WORK/signal.wav" "$FRAMES" "$RATE"

step "render: Cutoff $CUTOFF Hz, Q $Q"
run_lua "$WORK/render.log" "$LUA/render.lua" "$SESSION" phasecurl "$FRAMES" "$CUTOFF" "$Q"
cat "$WORK/render.log" | grep -E '^(PARAM|BOUNCED) ' || true
BOUNCED=$(sed -n 's/^BOUNCED //p' "$WORK/render.log")
[ -f "$BOUNCED" ] || die "no bounced file"
"$RENDER" compare "$WORK/reference.wav" "$BOUNCED" || die "Ardour's rendering differs from the reference"

step "reload"
run_lua "$WORK/reload.log" "$LUA/reload.lua" "$SESSION" phasecurl "$FRAMES"
grep -E '^(PARAM|BOUNCED) ' "$WORK/reload.log" || true
read -r want_cutoff want_q < <("$RENDER" plain --cutoff "$CUTOFF" --q "$Q")
python3 - "$WORK/reload.log" "$want_cutoff" "$want_q" <<'PY' || die "the parameter values did not come back"
import sys
want = [float(sys.argv[2]), float(sys.argv[3])]
got = {}
for line in open(sys.argv[1]):
    if line.startswith("PARAM "):
        _, n, v = line.split()
        got[int(n)] = float(v)
for n, w in enumerate(want):
    if n not in got:
        sys.exit("reload: no value for parameter %d" % n)
    # The host keeps its own copy as a double; the state holds floats.
    if abs(got[n] - w) > 1e-6 * abs(w):
        sys.exit("reload: parameter %d is %r, expected %r" % (n, got[n], w))
print("reload: parameters", got, "as saved")
PY
REBOUNCED=$(sed -n 's/^BOUNCED //p' "$WORK/reload.log")
[ -f "$REBOUNCED" ] || die "no bounced file after reload"
"$RENDER" compare "$WORK/reference.wav" "$REBOUNCED" || die "the reloaded session renders differently"

keep=0
step "all checks passed"
