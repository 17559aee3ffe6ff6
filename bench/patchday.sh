#!/usr/bin/env bash
# Patch-day benchmark: many devices at once against a server that is full. DEVICES headless
# launchers (default 200), each with its own data folder, start within one second against one nginx
# that serves the demo pack, holds 32 connections at once (503 with Retry-After: 2 above that) and,
# for its first 20 seconds, also answers a tenth of the requests with that 503. A device retries in
# the failure box as a player would (up to 5 presses). The same run is made with the launcher of the
# code before this change (BEFORE_REF, default main, built in its own worktree and build folder),
# against a fresh server of the same kind. Prints one "name: value" line per figure; the before
# figures carry the prefix before_:
#   completed                          devices that reached the game's entry point
#   request_amplification              requests the server saw / requests a calm run of as many
#                                      devices needs (one device on an unlimited server, times DEVICES)
#   requests                           requests the server saw
#   turned_away                        of those, answered 503
#   peak_requests_per_second_in_retry  the most requests in one second while the server turned
#                                      devices away (first to last 503)
#   p50_seconds, p99_seconds           a device's time from its start to the entry point
#
#   bench/patchday.sh [BUILD_DIR] [BEFORE_BUILD_DIR]   (default: ./build, /tmp/patchday-before/build)
# Environment: DEVICES, KEEP (keep the work folder with the servers' logs), JOBS (parallel build jobs, default 4), BEFORE_REF, BEFORE_SRC (the
# worktree of the before code, default /tmp/patchday-before; made with git worktree when missing).
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$(realpath -m "${1:-build}")
before_src=${BEFORE_SRC:-/tmp/patchday-before}
before=$(realpath -m "${2:-$before_src/build}")
devices=${DEVICES:-200}
jobs=${JOBS:-4}
ok_button="root/MessageBoxPanel/root/btn_root/btn_ok"

build_tree() {  # SOURCE BUILD
  if [ ! -f "$2/CMakeCache.txt" ]; then
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_TEST_DIRS='^nothing$' >/dev/null
  fi
  cmake --build "$2" -j "$jobs" >/dev/null
}
build_tree "$repo" "$build"
if [ ! -d "$before_src" ]; then git worktree add --detach "$before_src" "${BEFORE_REF:-main}" >/dev/null 2>&1; fi
build_tree "$before_src" "$before"

source bench/nginx.sh
bench_setup patchday.sh python3 curl /usr/sbin/nginx
work=$WORK  # the name the lines below use

# nginx in DIR on PORT serving ROOT; FULL=1 adds the patch-day limits, with the tenth of requests
# turned away from START (epoch seconds) for 20 seconds. Every request goes to DIR/access.log as
# "<msec> <status> <uri>".
start_server() {  # DIR PORT ROOT FULL START
  local dir=$1 port=$2 root=$3 full=$4 start=${5:-0} limits="" seconds="" location="    location / { }"
  if [ "$full" = 1 ]; then
    for s in $(seq "$start" $((start + 19))); do seconds="${seconds:+$seconds|}$s"; done
    # $msec ends in the request's millisecond: one in ten ends in 0.
    limits="
  map \$msec \$early_503 { \"~^($seconds)\\.[0-9][0-9]0\$\" 1; default 0; }
  limit_conn_zone \$server_name zone=whole_server:1m;
  limit_conn_status 503;
  limit_conn_log_level info;"
    location="    limit_conn whole_server 32;
    add_header Retry-After 2 always;
    location / { if (\$early_503) { return 503; } }"
  fi
  NGINX_CONNECTIONS=4096 NGINX_LISTEN="backlog=4096" \
    NGINX_HTTP="  log_format bench '\$msec \$status \$request_uri';$limits" \
    NGINX_SERVER="    server_name patchday;
    access_log $dir/access.log bench;
$location" start_nginx "$root" "$dir" "$port"
  : >"$dir/access.log"  # the probe above is not a device's
}

# One device: its time to the entry point and its exit status, appended to RESULTS.
device() {  # BUILD PACK DATA RESULTS
  local t0 t1 rc=0
  t0=$(date +%s%N)
  timeout 300 "$1/bin/launcher" --settings "$2/settings.json" --resources "$2/resources" \
    --builtin "$2/builtin" --data "$3" --headless --until game-start --press "$ok_button:5" \
    >/dev/null 2>&1 || rc=$?
  t1=$(date +%s%N)
  echo "$rc $(( (t1 - t0) / 1000000 ))" >>"$4"
}

# Packs the demo with BUILD for a server on a new port; sets PACK and PORT.
pack_for() {  # BUILD NAME
  PORT=$(free_port)
  PACK="$work/$2/pack"
  mkdir -p "$PACK"
  bash scripts/demo-pack.sh "$PACK" "http://127.0.0.1:$PORT" "$1" >/dev/null
}

# Requests one device makes against a calm server.
calm_requests() {  # BUILD NAME
  pack_for "$1" "$2-calm"
  start_server "$work/$2-calm/nginx" "$PORT" "$PACK/server" 0
  device "$1" "$PACK" "$work/$2-calm/data" "$work/$2-calm/results"
  stop_nginx
  read -r rc _ <"$work/$2-calm/results"
  [ "$rc" = 0 ] || { echo "patchday bench: a calm launch of $2 did not reach the game (status $rc)" >&2; exit 1; }
  wc -l <"$work/$2-calm/nginx/access.log"
}

patch_day() {  # BUILD NAME PREFIX
  local calm start
  calm=$(calm_requests "$1" "$2")
  pack_for "$1" "$2"
  start=$(( $(date +%s) + 2 ))
  start_server "$work/$2/nginx" "$PORT" "$PACK/server" 1 "$start"
  while [ "$(date +%s)" -lt "$start" ]; do sleep 0.01; done
  local pids=() gap
  gap=$(awk -v n="$devices" 'BEGIN { printf "%.4f", 1 / n }')
  for i in $(seq 1 "$devices"); do
    device "$1" "$PACK" "$work/$2/data/$i" "$work/$2/results" &
    pids+=($!)
    sleep "$gap"
  done
  wait "${pids[@]}" || true
  stop_nginx
  python3 - "$work/$2/results" "$work/$2/nginx/access.log" "$calm" "$devices" "$3" <<'PY'
import sys, math
results, log, calm, devices, prefix = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
runs = [tuple(map(int, l.split())) for l in open(results) if l.strip()]
done = sorted(ms / 1000 for rc, ms in runs if rc == 0)
lines = [l.split() for l in open(log) if l.strip()]
times = [float(l[0]) for l in lines]
away = [float(l[0]) for l in lines if l[1] == "503"]
peak = 0
if away:
    buckets = {}
    for t in times:
        if away[0] <= t <= away[-1] + 1:
            buckets[int(t)] = buckets.get(int(t), 0) + 1
    peak = max(buckets.values())
def pct(p):
    if not done: return float("nan")
    return done[min(len(done) - 1, max(0, math.ceil(p * len(done)) - 1))]
print(f"{prefix}completed: {len(done)}")
print(f"{prefix}request_amplification: {len(lines) / (calm * devices):.2f}")
print(f"{prefix}requests: {len(lines)}")
print(f"{prefix}turned_away: {len(away)}")
print(f"{prefix}peak_requests_per_second_in_retry: {peak}")
print(f"{prefix}p50_seconds: {pct(0.50):.2f}")
print(f"{prefix}p99_seconds: {pct(0.99):.2f}")
PY
}

echo "devices: $devices"
patch_day "$build" after ""
patch_day "$before" before "before_"
