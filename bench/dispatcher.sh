#!/usr/bin/env bash
# Dispatcher benchmark of the commerce bridge. Prints one "name: value" line per figure:
#   ns_per_message, baseline_ns_per_message, ratio_to_baseline (target at most 1.5) and
#   longest_frame_ms_burst_10000 (the frame that delivers and drains 10,000 answers sent at once).
#   bench/dispatcher.sh [BUILD_DIR]     (default: ./build; builds dispatcher_bench there)
set -euo pipefail
exec "$(dirname "$0")/run.sh" dispatcher_bench "${1:-build}"
