#!/usr/bin/env bash
# Builds the bundle, installs it into build/vst3 and shows what a host sees.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DPHASECURL_INSTALL_DIR="$PWD/build/vst3" >/dev/null
cmake --build build -j"$(nproc)"
cmake --install build >/dev/null
echo "Installed: $PWD/build/vst3/phasecurl.vst3"
if [ -x build/tools/host/phasecurl-host ]; then
  build/tools/host/phasecurl-host "$PWD/build/vst3/phasecurl.vst3"
fi
