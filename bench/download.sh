#!/usr/bin/env bash
# Download benchmark of the asset layer against curl. Prints one "name: value" line per figure.
#   bench/download.sh [BUILD_DIR]     (default: ./build; needs respack, assets_bench, nginx, curl,
#                                      python3, taskset)      RUNS=9 pairs per shape by default.
# 1. Three shapes of patch served by nginx on loopback: 200 x 1 MiB, 2,000 x 16 KiB, 4 x 256 MiB.
#    Each pair of runs: the whole patch as a process (assets_bench download: version, manifest,
#    listing, bundles, checks, cache; 10 at once) and `curl --parallel --parallel-max 10` fetching the
#    same files (version file, manifest, bundles) as a process, in alternating order. Clean-up (the
#    previous run's files removed, dirty pages synced) happens before each run, outside the timing.
#    Ours ends where the network thread put the last file into the cache; curl where it exits.
#    Every shape runs unpinned and pinned to two cores (taskset -c 0,1, the client only).
#    ratio_<shape> is the median over the pairs of ours / curl.
# 2. CPU time: ours and curl's (whole processes) for 200 x 1 MiB, and the CPU time of SHA-256 over
#    those 200 MiB (the checking that curl does not do); ours by thread for the last run (network,
#    hashing, main; short-lived helper threads are only in the total).
# 3. Manifests of 10,000, 100,000 and 1,000,000 bundles: load, missing list, the longest frame.
set -euo pipefail
source "$(dirname "$0")/nginx.sh"

bench_build "${1:-}"
RUNS=${RUNS:-9}
SHAPES=${SHAPES:-"200x1MiB 2000x16KiB 4x256MiB"}
MANIFESTS=${MANIFESTS:-"10000 100000 1000000"}
bench_setup download.sh "$BUILD/bin/respack" "$BUILD/bin/assets_bench" /usr/sbin/nginx curl python3 taskset
maxof() { sort -g | tail -1; }
T_START=$(date +%s)

# --- inputs: three packs built with respack ---
"$BUILD/bin/respack" keygen --out "$WORK/keys/bench" >/dev/null
KEY=$(cat "$WORK/keys/bench.pub")
make_pack() {  # name count size_kib
  local dir="$WORK/src/$1"
  python3 - "$dir" "$2" "$3" <<'PY'
import json, os, sys
d, n, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
os.makedirs(d + "/assets", exist_ok=True)
for i in range(1, n + 1):
    with open("%s/assets/f%d.bin" % (d, i), "wb") as f:
        f.write(os.urandom(kib * 1024))
json.dump({"package": "DefaultPackage", "version": "1", "assets": "assets",
           "bundles": [{"name": "b%d" % i, "tags": ["mainapp"], "assets": ["f%d.bin" % i]} for i in range(1, n + 1)]},
          open(d + "/pack.json", "w"))
PY
  "$BUILD/bin/respack" build --quiet --pack "$dir/pack.json" --key "$WORK/keys/bench.key" --server-root "$WORK/root/$1" >/dev/null
  rm -rf "$dir"
  # curl's list: the same files the patch fetches.
  local cfg="$WORK/$1.curl"
  : > "$cfg"
  (cd "$WORK/root/$1" && find . -type f | sed 's|^\./||' | sort) | while read -r f; do
    printf 'url = "%s/%s/%s"\noutput = "%s/curl-out/%s"\n' "@URL@" "$1" "$f" "$WORK" "$f" >> "$cfg"
  done
}
for shape in $SHAPES; do
  case $shape in
    200x1MiB) make_pack 200x1MiB 200 1024 ;;
    2000x16KiB) make_pack 2000x16KiB 2000 16 ;;
    4x256MiB) make_pack 4x256MiB 4 262144 ;;
  esac
done

# --- nginx on a free loopback port, in its own prefix ---
start_nginx "$WORK/root"
sed -i "s|@URL@|$URL|" "$WORK"/*.curl

# Runs a command as a child process and prints "wall_seconds cpu_seconds" (user + system of the
# child); the child gets BENCH_START, the wall clock just before it was started.
cat > "$WORK/run.py" <<'PY'
import os, sys, time
t0 = time.time()
env = dict(os.environ, BENCH_START="%.6f" % t0)
pid = os.spawnvpe(os.P_NOWAIT, sys.argv[1], sys.argv[1:], env)
_, status, ru = os.wait4(pid, 0)
wall = time.time() - t0
if status != 0:
    sys.exit("download.sh: %s failed (%d)" % (sys.argv[1], status))
print("%.4f %.4f" % (wall, ru.ru_utime + ru.ru_stime))
PY
prepare() { rm -rf "$WORK/cache" "$WORK/curl-out"; sync; }
run_curl() {  # shape pin
  prepare
  $2 python3 "$WORK/run.py" curl --parallel --parallel-max 10 --no-progress-meter -s --create-dirs -K "$WORK/$1.curl"
}
# The runner's own line goes to stdout; assets_bench's figures go to a file.
run_ours() {  # shape pin
  prepare
  $2 python3 - "$BUILD/bin/assets_bench" "$URL/$1" "$WORK/cache" "$KEY" "$WORK/ours.txt" <<'PY'
import os, sys, time
bench, url, cache, key, out = sys.argv[1:6]
t0 = time.time()
env = dict(os.environ, BENCH_START="%.6f" % t0)
fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
pid = os.fork()
if pid == 0:
    os.dup2(fd, 1)
    os.execve(bench, [bench, "download", "--url", url, "--cache", cache, "--public-key", key,
                      "--concurrency", "10", "--name", "ours"], env)
_, status, ru = os.wait4(pid, 0)
if status != 0:
    sys.exit("download.sh: assets_bench failed (%d)" % status)
fig = dict(l.split(": ", 1) for l in open(out).read().split("\n") if ": " in l)
print("%s %.4f %s %s" % (fig["ours_seconds"], ru.ru_utime + ru.ru_stime, fig["ours_peak_rss_mib"],
                         fig["ours_longest_frame_ms"]))
with open(out + ".phases", "a") as f:
    f.write(fig["ours_phases_ms"] + "\n")
with open(out + ".threads", "a") as f:
    f.write(fig["ours_cpu_seconds_by_thread"].strip() + "\n")
PY
}

: > "$WORK/frames"
for shape in $SHAPES; do
  for pin in "" "taskset -c 0,1"; do
    name=$shape; [ -n "$pin" ] && name=${shape}_2cores
    run_curl "$shape" "$pin" >/dev/null; run_ours "$shape" "$pin" >/dev/null  # warm caches and nginx
    : > "$WORK/pairs"
    for i in $(seq 1 "$RUNS"); do
      if [ $((i % 2)) -eq 1 ]; then c=$(run_curl "$shape" "$pin"); o=$(run_ours "$shape" "$pin")
      else o=$(run_ours "$shape" "$pin"); c=$(run_curl "$shape" "$pin"); fi
      echo "$c $o" >> "$WORK/pairs"   # curl_wall curl_cpu ours_wall ours_cpu ours_rss ours_frame
    done
    awk '{print $6}' "$WORK/pairs" >> "$WORK/frames"
    printf 'curl_seconds_%s: %.3f\n' "$name" "$(awk '{print $1}' "$WORK/pairs" | median)"
    printf 'ours_seconds_%s: %.3f\n' "$name" "$(awk '{print $3}' "$WORK/pairs" | median)"
    printf 'ratio_%s: %.3f\n' "$name" "$(awk '{print $3 / $1}' "$WORK/pairs" | median)"
    printf 'phases_ms_%s: %s\n' "$name" "$(tail -1 "$WORK/ours.txt.phases")"
    printf 'ratios_%s: %s\n' "$name" "$(awk '{printf "%s%.2f", (NR>1?" ":""), $3 / $1}' "$WORK/pairs")"
    printf 'longest_frame_ms_%s: %.2f\n' "$name" "$(awk '{print $6}' "$WORK/pairs" | maxof)"
    printf 'peak_rss_mib_%s: %.1f\n' "$name" "$(awk '{print $5}' "$WORK/pairs" | maxof)"
    if [ "$name" = 200x1MiB ]; then
      printf 'curl_cpu_seconds_200x1MiB: %.3f\n' "$(awk '{print $2}' "$WORK/pairs" | median)"
      printf 'ours_cpu_seconds_200x1MiB: %.3f\n' "$(awk '{print $4}' "$WORK/pairs" | median)"
      printf 'cpu_ratio_200x1MiB: %.3f\n' "$(awk '{print $4 / $2}' "$WORK/pairs" | median)"
      printf 'cpu_seconds_by_thread_200x1MiB: %s\n' "$(tail -1 "$WORK/ours.txt.threads")"
    fi
    if [ "$name" = 4x256MiB ]; then
      printf 'peak_rss_mib_1GiB: %.1f\n' "$(awk '{print $5}' "$WORK/pairs" | maxof)"
    fi
  done
done
prepare
"$BUILD/bin/assets_bench" hash --mib 200 | sed 's/^hash_200_mib_cpu_seconds/hash_cpu_seconds_200x1MiB/'

# --- manifests ---
for n in $MANIFESTS; do
  "$BUILD/bin/assets_bench" manifest --bundles "$n" --dir "$WORK/manifest"
  rm -rf "$WORK/manifest"
done | tee "$WORK/manifest.txt"
grep -E '_longest_frame_ms_' "$WORK/manifest.txt" | awk -F': ' '{print $2}' >> "$WORK/frames"
printf 'longest_frame_ms: %.2f\n' "$(maxof < "$WORK/frames")"
echo "bench_runs_per_shape: $RUNS"
echo "bench_seconds: $(( $(date +%s) - T_START ))"
