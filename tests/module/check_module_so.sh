#!/usr/bin/env bash
# Checks the exports and load-time dependencies of the built module.
# Usage: check_module_so.sh MODULE.so
set -euo pipefail
so=$1
fail=0

# Defined dynamic symbols: exactly the entry points and the number reader.
exports=$(nm -D --defined-only "$so" | awk '{print $NF}' | sort | tr '\n' ' ')
expected="GetPluginFactory ModuleEntry ModuleExit TCharToD "
if [ "$exports" != "$expected" ]; then
  echo "FAIL: exports are '$exports', expected '$expected'" >&2
  fail=1
fi

# Load-time dependencies: the C runtime, its maths library and the loader.
needed=$(readelf -d "$so" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for lib in $needed; do
  case "$lib" in
    libc.so.6 | libm.so.6 | ld-linux-x86-64.so.2) ;;
    *) echo "FAIL: NEEDED $lib (only libc.so.6, libm.so.6 and the loader are allowed)" >&2; fail=1 ;;
  esac
done

[ "$fail" -eq 0 ] && echo "exports: $exports; needed: $(echo $needed)"
exit "$fail"
