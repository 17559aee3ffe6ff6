#!/usr/bin/env bash
# The demo: builds everything, packs the demo game, serves it from a local resource server, and
# runs the launcher against it (boot, patch, start the demo game).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
if [ ! -x build/bin/launcher ]; then
  echo "demo: the launcher executable is not built yet in this version; the tests show what works so far." >&2
  exit 1
fi
exec bash demo/run.sh "$@"
