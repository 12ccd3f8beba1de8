#!/usr/bin/env bash
# Checks the exports and load-time dependencies of the built module, and that
# its code holds no fused multiply-add (which rounds once where the filter's
# exact bits need two roundings): x86-64's FMA3 and FMA4 forms (vfmadd...,
# vfnmsub...), AArch64's fmadd, fmsub, fnmadd, fnmsub and the vector
# fmla/fmls. Any AArch64 .so is read with the cross binutils given.
# Usage: check_module_so.sh MODULE.so [NM [OBJDUMP]]
set -euo pipefail
so=$1
nm=${2:-nm}
objdump=${3:-objdump}
fail=0

# Defined dynamic symbols: exactly the entry points and the number reader.
exports=$("$nm" -D --defined-only "$so" | awk '{print $NF}' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit TCharToD "
if [ "$exports" != "$expected" ]; then
  echo "FAIL: exports are '$exports', expected '$expected'" >&2
  fail=1
fi

# Load-time dependencies: the C runtime, its maths library and the loader.
needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case "$lib" in
    libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2 | ld-linux-aarch64.so.1) ;;
    *) echo "FAIL: NEEDED $lib (only libc.so.6, libm.so.6 and the loader are allowed)" >&2; fail=1 ;;
  esac
done

# No fused multiply-add anywhere in the module's code.
machine=$(readelf -h "$so" | sed -n 's/^ *Machine: *//p')
case "$machine" in
  *AArch64*) fused='^(fmadd|fmsub|fnmadd|fnmsub|fmla|fmlal|fmlal2|fmls|fmlsl|fmlsl2|bfmlalb|bfmlalt)$' ;;
  *X86-64* | *x86-64*) fused='^(vfn?m(add|sub)[0-9]*[ps][sd]|vfm(addsub|subadd)[0-9]*p[sd]|vfn?m(add|sub)p?[sd]?[sd])$' ;;
  *) echo "FAIL: unknown machine '$machine' of $so" >&2; exit 1 ;;
esac
mnemonics=$("$objdump" -d --no-show-raw-insn "$so" | awk -F'\t' 'NF >= 2 && $1 ~ /^ *[0-9a-f]+:$/ { split($2, w, " "); print w[1] }')
count=$(printf '%s\n' "$mnemonics" | grep -c . || true)
found=$(printf '%s\n' "$mnemonics" | grep -E "$fused" | sort | uniq -c | tr -s ' ' | tr '\n' ';' || true)
if [ "$count" -lt 1000 ]; then
  echo "FAIL: the disassembly of $so has only $count instructions" >&2
  fail=1
elif [ -n "$found" ]; then
  echo "FAIL: fused multiply-add in $so ($machine):$found" >&2
  fail=1
fi

[ "$fail" -eq 0 ] && echo "exports: $exports; needed: $(echo $needed); no fused multiply-add in $count instructions ($machine)"
exit "$fail"
