#!/usr/bin/env bash
# Builds the engine's tests and the tests of the layers that hand work between threads (the main-thread
# queue, the Firebase tasks and backends, the asset layer's network, hashing and helper threads) with
# ThreadSanitizer in build-tsan/ and runs them.
#   scripts/tsan.sh [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-6}
dirs='^platform/(engine|firebase|facebook|assets)'
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_BENCH=OFF \
  "-DLAUNCHER_TEST_DIRS=${dirs}" \
  "-DCMAKE_C_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  "-DCMAKE_CXX_FLAGS=-fsanitize=thread -fno-omit-frame-pointer" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread" "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread" >/dev/null
targets=$(sed -n 's/^launcher_add_test(\([A-Za-z0-9_]*\).*/\1/p' tests/platform/engine/*/CMakeLists.txt \
  tests/platform/engine/CMakeLists.txt tests/platform/firebase/CMakeLists.txt tests/platform/facebook/CMakeLists.txt \
  tests/platform/assets/CMakeLists.txt)
# shellcheck disable=SC2086
cmake --build build-tsan -j "$jobs" --target $targets
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/scripts/tsan.supp"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" --timeout 300
