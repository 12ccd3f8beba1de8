#!/usr/bin/env bash
# phasecurl-host.exe under Wine, as a Windows user runs it: the demo's sound
# file rendered by the Windows tool and DLL equals the Linux render sample
# for sample (float output); Windows paths (drive letters, backslashes,
# names in other scripts, paths beyond 259 characters) in and out; the
# output checks (a device, the input under another spelling); the bundle
# found through VST3_PATH (';'-separated), in the tool's build tree and in
# %CommonProgramFiles%\VST3; Ctrl-C; suggest; a preset in the user's folder;
# measure and moduleinfo writing their files.
# Any difference or unexpected answer fails the script.
#
#   scripts/ci/wine-tool.sh [BUILD_DIR]   (default: build/windows)
#
# Runs in the Wine prefix and server that scripts/ci/wine.sh set up (it
# calls this script); run alone, it makes its own and removes it.
set -euo pipefail
cd "$(dirname "$0")/../.."
BUILD=$(cd "${1:-build/windows}" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
exe=$BUILD/tools/phasecurl-host/phasecurl-host.exe
native=$BUILD/native
[ -f "$exe" ] || { echo "FAIL: $exe was not built (scripts/build-windows.sh builds it)" >&2; exit 1; }
if [ -z "${WINEPREFIX:-}" ]; then
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/phasecurl-wine-XXXXXX")
  export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  unset DISPLAY WAYLAND_DISPLAY
  trap '"$wineserver" -k 2>/dev/null || true; "$wineserver" -w 2>/dev/null || true; rm -rf "$prefix"' EXIT
  "$wineserver" -p
  "$wine" wineboot.exe -i >/dev/null 2>&1
fi
cmake -S . -B "$native" -DPHASECURL_BUILD_TESTS=ON >/dev/null
cmake --build "$native" -j"$(nproc)" --target phasecurl-host phasecurl-render >/dev/null
linux=$native/tools/phasecurl-host/phasecurl-host
render=$native/tools/reference-render/phasecurl-render

work=$BUILD/wine-tool
rm -rf "$work"
mkdir -p "$work"
fail=0
failed() {
  echo "FAIL: $*" >&2
  fail=1
}

# The Windows name of a path on this machine: Wine's drive Z: is /.
windows() {
  local p=${1//\//\\}
  echo "Z:$p"
}
# Runs the Windows tool; its status in $status, stdout and stderr in $out.
run_tool() {
  set +e
  out=$(timeout 300 "$wine" "$exe" "$@" 2>&1)
  status=$?
  set -e
  out=${out//$'\r'/}
}
expect() {  # expect STATUS TEXT WHAT: the last run's status and a piece of its output
  if [ "$status" -ne "$1" ] || [[ $out != *"$2"* ]]; then
    failed "$3: status $status (expected $1), output:"$'\n'"$out"$'\n'"(expected to contain: $2)"
  fi
}
bundle=$(windows "$BUILD/phasecurl.vst3")

run_tool info "$bundle"
expect 0 'flags          0x10 (kUnicode)' "info"

# The demo's file, through both builds: the samples are the same bits.
scripts/demo-chord.sh "$work/chord.wav"
for settings in "--cutoff 632.455 --q 2" "--ramp cutoff=200:8000 --q 4" "--automate --q 2 --block 100"; do
  # shellcheck disable=SC2086
  "$linux" render "$native/phasecurl.vst3" "$work/chord.wav" "$work/linux.wav" $settings --format wav-float --quiet
  # shellcheck disable=SC2086
  run_tool render "$bundle" "$(windows "$work/chord.wav")" "$(windows "$work/windows.wav")" $settings --format wav-float
  expect 0 "every input sample finite" "render $settings"
  [[ $out != *rendering* ]] || failed "a progress line was drawn into a pipe: $out"
  "$render" compare "$work/linux.wav" "$work/windows.wav" >/dev/null ||
    failed "the Windows render with $settings differs from the Linux one"
done
echo "The demo's file renders to the same samples on Linux and Windows"

# Paths: backslashes and a drive letter, names in other scripts, and a
# folder deeper than MAX_PATH; FLAC and Ogg Vorbis written and read back.
deep=$work
while [ ${#deep} -lt 300 ]; do deep=$deep/folder-of-a-deep-tree-for-long-paths; done
mkdir -p "$work/Klänge" "$deep"
cp "$work/chord.wav" "$work/Klänge/Akkord – 和音.wav"
for target in "$work/Klänge/Ausgabe – 出力.flac:flac-24" "$deep/out.ogg:ogg" "$deep/out.wav:wav-16"; do
  file=${target%:*}
  run_tool render "$bundle" "$(windows "$work/Klänge/Akkord – 和音.wav")" "$(windows "$file")" --cutoff 300 \
    --format "${target##*:}"
  expect 0 "$(windows "$file"): 273420 samples x 2 channels" "render into $file"
  if [ -f "$file" ]; then
    "$linux" render "$native/phasecurl.vst3" "$file" "$work/back.wav" --format wav-float --quiet || failed "$file does not read back on Linux"
  else
    failed "$file was not written"
  fi
done
run_tool render "$bundle" "$(windows "$deep/out.wav")" "$work/back-from-deep.wav" --cutoff 300 --format wav-float
expect 0 "every input sample finite" "render from a path of ${#deep} characters"
[ -z "$(find "$work" -name '*.partial-*')" ] || failed "temporary files were left: $(find "$work" -name '*.partial-*')"

# --out-dir with Windows paths (as D:\Out D:\Stems\kick.wav): the input's
# name after its last backslash, joined to the folder (made when missing)
# with one backslash, and two inputs of one name refused.
mkdir -p "$work/Stems"
cp "$work/chord.wav" "$work/Stems/kick.wav"
run_tool render "$bundle" --out-dir "$(windows "$work/Out\\")" "$(windows "$work/Stems/kick.wav")" --cutoff 300
expect 0 "$(windows "$work/Out/kick.wav"): 273420 samples x 2 channels" "render --out-dir with Windows paths"
[ -f "$work/Out/kick.wav" ] || failed "--out-dir with Windows paths did not write $work/Out/kick.wav: $(find "$work/Out")"
run_tool render "$bundle" --out-dir "$(windows "$work/Out")" "$(windows "$work/Stems/kick.wav")" "$(windows "$work/kick.wav")"
expect 2 "would both be written to $(windows "$work/Out/kick.wav")" "--out-dir with two inputs of one name"

# Standard input and output ("-") carry the sound unchanged, in binary.
set +e
"$wine" "$exe" render "$bundle" - - --cutoff 632.455 --q 2 --format wav-float --quiet <"$work/chord.wav" >"$work/piped.wav"
status=$?
set -e
"$linux" render "$native/phasecurl.vst3" "$work/chord.wav" "$work/linux.wav" --cutoff 632.455 --q 2 --format wav-float --quiet
[ "$status" -eq 0 ] && "$render" compare "$work/linux.wav" "$work/piped.wav" >/dev/null ||
  failed "a render from standard input to standard output (status $status) differs from the Linux render"

# The output checks.
cp "$work/chord.wav" "$work/in.wav"
run_tool render "$bundle" "$(windows "$work/in.wav")" NUL
expect 1 "NUL is a character device, not a regular file" "render into NUL"
run_tool render "$bundle" "$(windows "$work/in.wav")" "$work/in.wav"
expect 1 "is the input file" "render over the input spelled another way"
run_tool render "$bundle" "$(windows "$work/in.wav")" "$(windows "$work")"
expect 1 "is a folder" "render into a folder"
run_tool render "$bundle" "$(windows "$work/none.wav")" "$(windows "$work/x.wav")"
expect 1 "cannot open $(windows "$work/none.wav"): No such file or directory" "render a missing file"
run_tool render "$bundle" "$(windows "$work/in.wav")" "$(windows "$work/no folder/x.wav")"
expect 1 "cannot create $(windows "$work/no folder/x.wav"): No such file or directory" "render into a missing folder"

# Ctrl-C (Wine hands SIGINT to the console handler as CTRL_C_EVENT) once
# the output is being written: the tool cleans up and exits with 130.
sox -n -r 48000 -b 16 -c 2 "$work/long.wav" synth 120 sine 440 vol 0.5
"$wine" "$exe" render "$bundle" "$(windows "$work/long.wav")" "$(windows "$work/stopped.wav")" \
  --chain 100:1,200:1,300:1,400:1 --block 1 -j 1 >"$work/stopped.log" 2>&1 &
running=$!
for _ in $(seq 200); do
  [ -z "$(find "$work" -maxdepth 1 -name '.stopped.wav.partial-*')" ] || break
  sleep 0.05
done
kill -INT "$running"
status=0
wait "$running" || status=$?
out=$(tr -d '\r' <"$work/stopped.log")
expect 130 "interrupted; $(windows "$work/stopped.wav") was not written" "Ctrl-C"
[ -z "$(find "$work" -maxdepth 1 -name '*stopped.wav*')" ] || failed "Ctrl-C left $(find "$work" -maxdepth 1 -name '*stopped.wav*')"

# The bundle: from VST3_PATH (';' between folders), from the tool's build
# tree, and from %CommonProgramFiles%\VST3 for a tool that is elsewhere.
mkdir -p "$work/plugins" "$work/elsewhere/a/b"
cp -r "$BUILD/phasecurl.vst3" "$work/plugins/"
files=("$(windows "$work/in.wav")" "$(windows "$work/found.wav")")
VST3_PATH="$(windows "$work/empty");$(windows "$work/plugins")" run_tool render "${files[@]}"
expect 0 "bundle $(windows "$work/plugins")\\phasecurl.vst3 (\$VST3_PATH)" "the bundle from VST3_PATH"
run_tool render "${files[@]}"
expect 0 "(the build tree's bundle)" "the bundle of the tool's build tree"
cp "$exe" "$work/elsewhere/a/b/"
common=$WINEPREFIX/drive_c/Program\ Files/Common\ Files/VST3
mkdir -p "$common"
cp -r "$BUILD/phasecurl.vst3" "$common/"
exe_elsewhere=$work/elsewhere/a/b/phasecurl-host.exe
set +e
out=$("$wine" "$exe_elsewhere" render "${files[@]}" 2>&1)
status=$?
set -e
out=${out//$'\r'/}
expect 0 "(%CommonProgramFiles%\\VST3)" "the bundle in %CommonProgramFiles%\\VST3"
rm -rf "$common/phasecurl.vst3"

# suggest finds the same settings as on Linux.
run_tool suggest "$bundle" peak "$(windows "$work/chord.wav")"
expect 0 "to render it:" "suggest"
"$linux" suggest "$native/phasecurl.vst3" peak "$work/chord.wav" >"$work/suggest-linux.txt" 2>&1
# (the first line names the file and the last the command, each in its
# system's form)
[ "$(sed '1d;/^to render it/d' <<<"$out")" = "$(sed '1d;/^to render it/d' "$work/suggest-linux.txt")" ] ||
  failed "suggest answers differently on Windows:"$'\n'"$out"

# measure and moduleinfo write their files under Windows names too; the
# Windows tool writes the moduleinfo.json that the Linux one wrote.
run_tool measure "$bundle" --cutoff 1000 --q 2 --svg "$(windows "$work/Klänge/響き.svg")" --csv "$(windows "$work/Klänge/響き.csv")"
expect 0 "" "measure"
[ -s "$work/Klänge/響き.svg" ] && [ -s "$work/Klänge/響き.csv" ] || failed "measure wrote no plot or table"
run_tool moduleinfo "$bundle" --output "$(windows "$work/Klänge/moduleinfo.json")"
expect 0 "" "moduleinfo"
cmp -s "$work/Klänge/moduleinfo.json" "$BUILD/phasecurl.vst3/Contents/Resources/moduleinfo.json" ||
  failed "the Windows tool's moduleinfo.json differs from the Linux one's"

# A preset named without a folder goes into the user's VST 3 preset folder
# under %USERPROFILE%\Documents; the Linux tool reads it as its own, and
# render --preset through it gives the Linux render with the same settings.
run_tool preset "$bundle" write wine-preset --cutoff 632.455 --q 2
expect 0 '\Documents\VST3 Presets\Nuvelant\Quillstone 2nd-order allpass example\wine-preset.vstpreset' "preset write"
preset_windows=$(sed -n 's/^preset written: \(.*\.vstpreset\) (.*/\1/p' <<<"$out")
preset_unix=$("$wine" winepath.exe -u "$preset_windows" 2>/dev/null | tr -d '\r')
[ -f "$preset_unix" ] || failed "preset write wrote no $preset_windows ($preset_unix): $out"
"$linux" preset "$native/phasecurl.vst3" show "$preset_unix" >"$work/preset-show.txt" 2>&1 ||
  failed "the Linux tool does not take the Windows tool's preset: $(cat "$work/preset-show.txt")"
run_tool render "$bundle" "$(windows "$work/chord.wav")" "$(windows "$work/windows-preset.wav")" \
  --preset "$preset_windows" --format wav-float
expect 0 "every input sample finite" "render --preset"
"$linux" render "$native/phasecurl.vst3" "$work/chord.wav" "$work/linux-preset.wav" --cutoff 632.455 --q 2 \
  --format wav-float --quiet
"$render" compare "$work/linux-preset.wav" "$work/windows-preset.wav" >/dev/null ||
  failed "the Windows render --preset differs from the Linux render with the same settings"

# The render tool's tables (bad invocations, input types, formats, channels,
# bit for bit against the reference renderer) through the Windows tool and
# DLL. Its carriage returns are taken out of what it prints (the tables
# compare Unix lines). A run that fails without a word is Wine failing to
# start it (the tool always says why it fails), and is run once more; one
# that hangs is ended after five minutes. The
# stops by a signal, the terminals (a pseudo-terminal) and the bundle
# search are Linux's in those tables; their Windows forms are checked above.
cat >"$work/phasecurl-host" <<'WRAPPER'
#!/usr/bin/env bash
for attempt in 1 2; do
  out=$(timeout 300 "$PHASECURL_WINE" "$PHASECURL_EXE" "$@" 2>&1)
  status=$?
  [ "$status" -ne 0 ] && [ -z "$out" ] && [ "$attempt" -eq 1 ] || break
done
[ -z "$out" ] || printf '%s\n' "${out//$'\r'/}"
exit "$status"
WRAPPER
export PHASECURL_WINE=$wine PHASECURL_EXE=$exe
chmod +x "$work/phasecurl-host"
cmake --build "$native" -j"$(nproc)" --target host_render_tool_test >/dev/null
tables=$native/tests/tools/phasecurl-host/render/host_render_tool_test
shards=$(nproc)
pids=()
for ((i = 0; i < shards; i++)); do
  PHASECURL_TEST_HOST_TOOL=$work/phasecurl-host PHASECURL_TEST_BUNDLE=$BUILD/phasecurl.vst3 \
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    "$tables" --gtest_filter='-*RenderStops.*:*RenderFindsBundle.*:*RenderTerminals.*' >"$work/tables-$i.log" 2>&1 &
  pids+=($!)
done
for ((i = 0; i < shards; i++)); do
  if ! wait "${pids[$i]}"; then
    grep -E '^\[  FAILED  \]|Failure' "$work/tables-$i.log" | head -40 >&2
    failed "the render tool's tables fail through phasecurl-host.exe (log: $work/tables-$i.log)"
  fi
done
passed=$(cat "$work"/tables-*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' | awk '{n += $1} END {print n + 0}')

[ "$fail" -eq 0 ] || exit 1
echo "phasecurl-host.exe under Wine: renders, paths, output checks, bundle search, Ctrl-C, suggest, measure and moduleinfo OK; $passed rows of the render tool's tables pass through it"
