#!/usr/bin/env bash
# How many frames the patch pipeline spends on a second launch, where nothing is to be downloaded.
#   bench/patch-frames.sh [BUILD_DIR]     (default: ./build; needs launcher, respack, resserver,
#                                          demo_assets and python3)
# The demo is packed and served on loopback by resserver; a first launch fills the device, then
# RUNS (default 5) second launches run headless on the wall clock at 60 frames a second, as on a
# device, and their traces are read. Prints, as medians over the second launches:
#   seconds_to_entry_point    game time (here: wall time from the first frame) of GameApp.Start,
#                             the launch's own 0.3 s pause included
#   frames_to_entry_point     frames from the first to the call of GameApp.Start
#   patch_frames              frames from entering FsmPatchInit to the exit of FsmPatchDone
#   frames_<state>            frames each patch state stays the running state
#   start_game_wait_late_ms   how much later than its 0.3 s the launch's pause ended (game time
#                             from the page's 100 % to GameApp.Start, minus 0.3 s), and its
#                             mean over the runs (start_game_wait_late_ms_mean)
#   process_ms_to_entry_point wall-clock milliseconds of the whole process (start-up and exit too)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
source bench/nginx.sh
bench_build "${1:-}"
bench_setup patch-frames.sh "$BUILD/bin/launcher" "$BUILD/bin/respack" "$BUILD/bin/resserver" python3
start_resserver "$BUILD/bin/resserver" "$WORK/server"
bash scripts/demo-pack.sh "$WORK" "$URL" "$BUILD" >/dev/null

launch() {  # trace file, options
  local trace=$1
  shift
  "$BUILD/bin/launcher" --settings "$WORK/settings.json" --resources "$WORK/resources" \
    --builtin "$WORK/builtin" --data "$WORK/data" --headless --until game-start \
    --trace "$trace" "$@" >/dev/null 2>&1
}
launch "$WORK/first.jsonl" --fast
for i in $(seq 1 "$RUNS"); do
  start=$(date +%s%N)
  launch "$WORK/second-$i.jsonl"
  end=$(date +%s%N)
  echo $(( (end - start) / 1000000 )) >"$WORK/wall-$i.txt"
done

python3 - "$WORK" "$RUNS" <<'PY'
import json, statistics, sys
work, runs = sys.argv[1], int(sys.argv[2])
figures = {}
def add(name, value):
    figures.setdefault(name, []).append(value)
for i in range(1, runs + 1):
    lines = [json.loads(l) for l in open("%s/second-%d.jsonl" % (work, i))]
    first = lines[0]["frame"]
    start = next(l for l in lines if l["kind"] == "hot" and l.get("type") == "GameApp" and l.get("method") == "Start")
    add("seconds_to_entry_point", round(start["time"], 4))
    add("frames_to_entry_point", start["frame"] - first)
    enters = [l for l in lines if l["kind"] == "fsm" and l.get("machine") == "Machine"]
    init = next(l for l in enters if l["event"] == "enter" and l["state"] == "FsmPatchInit")
    done_exit = next(l for l in enters if l["event"] == "exit" and l["state"] == "FsmPatchDone")
    add("patch_frames", done_exit["frame"] - init["frame"])
    full = next(l for l in lines if l["kind"] == "page" and l.get("what") == "progress" and l.get("value") == 1.0)
    add("start_game_wait_late_ms", round((start["time"] - full["time"] - 0.3) * 1000, 1))
    entered = {}
    for l in enters:
        if l["event"] == "enter":
            entered[l["state"]] = l["frame"]
        elif l["state"] in entered:
            add("frames_" + l["state"], l["frame"] - entered.pop(l["state"]))
    add("process_ms_to_entry_point", int(open("%s/wall-%d.txt" % (work, i)).read()))
for name, values in figures.items():
    print("%s: %s" % (name, statistics.median(values)))
    if name == "start_game_wait_late_ms":
        print("%s_mean: %.1f" % (name, statistics.mean(values)))
PY
