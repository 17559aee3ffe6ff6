#!/usr/bin/env bash
# Builds one benchmark target and runs it; the bench scripts that need nothing else go through here.
#   bench/run.sh TARGET [BUILD_DIR] [ARGS...]     (default: ./build, configured RelWithDebInfo when new)
# BUILD_DIR is taken from the repository's root; ARGS go to the benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGET=$1
BUILD=${2:-build}
shift $(( $# < 2 ? $# : 2 ))
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD" --target "$TARGET" -j 6 >/dev/null
exec "$BUILD/bin/$TARGET" "$@"
