#!/usr/bin/env bash
# Cross-builds the Windows module and the host library (host/, which the
# Windows tests build on) into build-windows and checks what the DLL exports
# and imports: GetPluginFactory is its only export, DllMain is linked in, and
# it imports nothing but KERNEL32.dll and the C runtime.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh windows
cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j"$(nproc)"

dll=build-windows/phasecurl.vst3/Contents/x86_64-win/phasecurl.vst3
objdump=x86_64-w64-mingw32-objdump
nm=x86_64-w64-mingw32-nm
fail=0

[ -f "$dll" ] || { echo "FAIL: $dll was not built" >&2; exit 1; }
[ -f build-windows/host/libphasecurl_host.a ] || { echo "FAIL: the host library was not built" >&2; exit 1; }
[ -d build-windows/phasecurl.vst3/Contents/Resources ] || { echo "FAIL: Contents/Resources is missing" >&2; fail=1; }

dump=$("$objdump" -p "$dll")
exports=$(printf '%s\n' "$dump" | sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
if [ "$exports" != "GetPluginFactory " ]; then
  echo "FAIL: exports are '$exports', expected only GetPluginFactory" >&2
  fail=1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^\s*DLL Name: //p' | sort -u)
while read -r name; do
  [ -n "$name" ] || continue
  case "${name,,}" in
    kernel32.dll | msvcrt.dll | ucrtbase.dll | api-ms-win-crt-*.dll) ;;
    *) echo "FAIL: imports $name (only KERNEL32.dll and the C runtime are allowed)" >&2; fail=1 ;;
  esac
done <<<"$imports"

# The runtime's start-up code must reach the module's own DllMain, not the
# empty default of libmingw32: ours is the one that asks for the file name.
symbols=$("$nm" "$dll")
if [[ $'\n'"$symbols"$'\n' != *" T DllMain"$'\n'* ]]; then
  echo "FAIL: DllMain is not defined in the DLL" >&2
  fail=1
fi
if [[ "$dump" != *GetModuleFileNameA* ]]; then
  echo "FAIL: the DLL does not import GetModuleFileNameA, so DllMain is not the module's" >&2
  fail=1
fi

if [ "$fail" -ne 0 ]; then exit 1; fi
echo "Windows module OK: $dll (exports: ${exports% }; imports: $(echo $imports))"
