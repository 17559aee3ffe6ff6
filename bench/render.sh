#!/usr/bin/env bash
# Desktop renderer benchmark. Prints one "name: value" line per figure: frame_ms_warm_text (a frame of
# the loading page with its box, text cache warm), frame_ms_cold_text (every text rasterised again),
# ratio_warm_to_cold, frames_per_second_warm and png_write_ms_1080x1920.
#   bench/render.sh [BUILD_DIR]     (default: ./build; builds render_bench there)
set -euo pipefail
exec "$(dirname "$0")/run.sh" render_bench "${1:-build}"
