#!/usr/bin/env bash
# Launch benchmark of the demo: packs it, serves it with resserver on a loopback port, runs a first
# launch (downloads everything), then measures second launches (nothing to download). Prints one
# "name: value" line per figure:
#   second_launch_ms               median wall time of a second launch to the game's entry point: from
#                                  the launch until its trace, read from a pipe, says GameApp.Start ran
#   second_launch_overhead_ms      the same minus the 0.3 s wait before the game starts (target <= 60)
#   second_launch_process_ms       median wall time of the whole process (`--until game-start`: it
#                                  ends after the entry point, so its exit is counted too)
#   headless_shared_libraries      shared objects a headless desktop launch maps (LD_DEBUG=files)
#   headless_jvm_mapped            1 when that launch mapped libjvm, else 0 (target 0)
#   headless_sdl_mapped            1 when it mapped SDL2, else 0 (target 0)
#   main_thread_fsyncs_per_launch  fsync/fdatasync calls of the main thread in a second launch
#                                  (strace; target 0)
#   fsyncs_per_launch              the same, all threads
#   bench/launch.sh [BUILD_DIR] [RUNS]     (default: ./build, 5 timed second launches)
# Environment: JOBS (parallel build jobs, default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "${JOBS:-6}" --target launcher respack resserver demo_assets >/dev/null

source bench/nginx.sh
bench_setup launch.sh "$build/bin/launcher" "$build/bin/resserver" python3
work=$WORK  # the name the lines below use
start_resserver "$build/bin/resserver" "$work/server"
bash scripts/demo-pack.sh "$work" "$URL" "$build" >/dev/null

launch() {
  "$build/bin/launcher" --settings "$work/settings.json" --resources "$work/resources" \
    --builtin "$work/builtin" --data "$work/data" --headless --until game-start "$@" >/dev/null 2>&1
}
launch || { echo "launch bench: the first launch did not reach the game (status $?)" >&2; exit 1; }

# Each run's trace goes to a pipe as it is written: the time its line for the entry point arrives is
# the time to the entry point, and the time the process ends is the whole run's.
python3 - "$runs" "$build/bin/launcher" --settings "$work/settings.json" --resources "$work/resources" \
  --builtin "$work/builtin" --data "$work/data" --headless --until game-start --trace /dev/stdout <<'PY'
import statistics, subprocess, sys, time
runs, cmd = int(sys.argv[1]), sys.argv[2:]
entry, whole = [], []
for _ in range(runs):
    start = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    at = None
    for line in p.stdout:
        if at is None and b'"kind":"hot","type":"GameApp","method":"Start"' in line:
            at = time.monotonic()
    if p.wait() != 0 or at is None:
        sys.exit("launch bench: a second launch did not reach the entry point")
    entry.append((at - start) * 1000)
    whole.append((time.monotonic() - start) * 1000)
print("second_launch_ms: %.1f" % statistics.median(entry))
print("second_launch_overhead_ms: %.1f" % (statistics.median(entry) - 300))
print("second_launch_process_ms: %.1f" % statistics.median(whole))
PY

LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" launch
maps=$(cat "$work"/ld.* | grep 'generating link map' | sed 's/.*file=\([^ ]*\).*/\1/' | sort -u)
echo "headless_shared_libraries: $(printf '%s\n' "$maps" | grep -c .)"
echo "headless_jvm_mapped: $(printf '%s\n' "$maps" | grep -c 'libjvm\.so' || true)"
echo "headless_sdl_mapped: $(printf '%s\n' "$maps" | grep -c 'libSDL2' || true)"

if command -v strace >/dev/null; then
  strace -f -qq -e trace=execve,fsync,fdatasync -o "$work/strace" \
    "$build/bin/launcher" --settings "$work/settings.json" --resources "$work/resources" \
    --builtin "$work/builtin" --data "$work/data" --headless --until game-start >/dev/null 2>&1
  main=$(awk '/execve\(/ { print $1; exit }' "$work/strace")
  echo "main_thread_fsyncs_per_launch: $(awk -v m="$main" '$1 == m && /(fsync|fdatasync)\(/' "$work/strace" | grep -c . || true)"
  echo "fsyncs_per_launch: $(grep -cE '(fsync|fdatasync)\(' "$work/strace" || true)"
else
  echo "launch bench: strace is not installed; no fsync counts" >&2
fi

# process_start_exit_ms: median wall time of `launcher --version`, which loads the process (its
# libraries and their initialisers) and ends it without a run.
versions=()
for _ in $(seq 1 "$runs"); do
  start=$(date +%s%N)
  "$build/bin/launcher" --version >/dev/null
  end=$(date +%s%N)
  versions+=($(( (end - start) / 1000 )))
done
awk -v us="$(printf '%s\n' "${versions[@]}" | median)" 'BEGIN { printf "process_start_exit_ms: %.1f\n", us / 1000 }'
