#!/usr/bin/env bash
# Desktop renderer benchmark. Prints one "name: value" line per figure: frame_ms_warm_text (a frame of
# the loading page with its box, text cache warm), frame_ms_cold_text (every text rasterised again),
# ratio_warm_to_cold, frames_per_second_warm and png_write_ms_1080x1920.
#   bench/render.sh [BUILD_DIR]     (default: ./build; builds render_bench there)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target render_bench -j 6 >/dev/null
"$BUILD/bin/render_bench"
