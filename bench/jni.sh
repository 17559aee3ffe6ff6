#!/usr/bin/env bash
# Cost of one commerce facade operation through each bridge face, measured in one run against a
# direct call of the simulator core: the desktop delegate, the Android delegate over JNI into the
# embedded machine (Java class, native method, core), and the iOS delegate over the C functions.
#   bench/jni.sh [BUILD_DIR] [CALLS] [ROUNDS]     (default: ./build 200000 7)
# Prints "name: value" lines; android_extra_us_per_call and ios_extra_us_per_call are over the
# desktop face (the Android face's target: at most 5 us more per call).
set -euo pipefail
BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
[ -x "$BUILD/bin/jni_bench" ] || { echo "jni.sh: $BUILD/bin/jni_bench is missing (build with LAUNCHER_BENCH=ON)" >&2; exit 1; }
exec "$BUILD/bin/jni_bench" "${2:-200000}" "${3:-7}"
