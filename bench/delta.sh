#!/usr/bin/env bash
# Compressed bundles and deltas: what a first install and an update fetch, and how long the update
# takes against curl fetching the changed bundles whole. Prints one "name: value" line per figure.
#   bench/delta.sh [BUILD_DIR]     (default: ./build; needs respack, assets_bench, nginx, curl, python3)
# Environment: RUNS (update runs, each against curl; median reported; default 5), SCALE (the
# content's size in MiB, about; default 256), RATE (nginx's limit_rate per connection for the
# second set of timings, a mobile link; default 4m; "0" skips them).
#
# Content, generated: a game-like mix of bundles (already-compressed textures and audio, meshes
# of floats, JSON, text tables), one asset each, from 16 KiB to 48 MiB. Publication 2
# changes a few percent of the bytes of a tenth of the bundles (a region of a texture or a mesh
# rewritten, rows of a table edited), built with respack --base publication 1.
#   install_wire_ratio                 bytes served for a first install (everything the device
#                                      fetched) over the plain bytes of the bundles (target <= 0.7)
#   update_wire_ratio                  bytes served for the update over the plain bytes of the
#                                      changed bundles (target <= 0.05)
#   update_seconds_ratio_to_curl_full  the update (a process: version file, manifest, listing,
#                                      deltas, building, checks, cache) over curl fetching the
#                                      changed bundles whole, 10 at once, from the same nginx;
#                                      median of RUNS pairs (target <= 0.3); also on the link of RATE
#   delta_apply_cpu_seconds            CPU time of the hashing threads in the update (base checks,
#                                      decoding, hashing both forms)
#   peak_rss_mib_update                the update process's peak resident size (target <= 64)
#   kills_no_ranges_*                  the same update from nginx without range support on a slow
#                                      link (KILL_RATE per connection, default 200k), killed 10 times
#                                      part-way, then run to its end: every cached bundle must match
#                                      the SHA-256 its name carries (bad files: 0)
set -euo pipefail
source "$(dirname "$0")/nginx.sh"

bench_build "${1:-}"
RUNS=${RUNS:-5}
SCALE=${SCALE:-256}
RATE=${RATE:-4m}
KILL_RATE=${KILL_RATE:-200k}
bench_setup delta.sh "$BUILD/bin/respack" "$BUILD/bin/assets_bench" /usr/sbin/nginx curl python3

# --- content: two publications ---
python3 - "$WORK/src" "$SCALE" <<'PY'
import json, os, random, struct, sys
out, scale = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
MiB = 1 << 20

def texture(n):  # already compressed: incompressible bytes
    return bytearray(rng.randbytes(n))

def mesh(n):  # vertices: positions, normals and uvs as floats on smooth surfaces
    count = n // 32
    parts = []
    for i in range(count):
        t = i * 0.001
        parts.append(struct.pack("<8f", t, (i % 97) * 0.25, (i // 97) * 0.5, 0.0, 1.0, 0.0,
                                 (i % 64) / 64.0, (i // 64 % 64) / 64.0))
    return bytearray(b"".join(parts)[:n].ljust(n, b"\0"))

WORDS = "grass stone river castle knight dragon coin gem tree cloud shield sword potion level".split()
def json_doc(n):
    items, size = [], 0
    while size < n:
        item = {"id": len(items), "name": rng.choice(WORDS) + "_" + str(rng.randrange(1000)),
                "hp": rng.randrange(1, 500), "speed": round(rng.random() * 10, 2),
                "tags": rng.sample(WORDS, 3), "drop": {"coin": rng.randrange(100), "gem": rng.randrange(5)}}
        s = json.dumps(item)
        items.append(s)
        size += len(s) + 2
    return bytearray(("[" + ",\n".join(items) + "]").encode()[:n])

def table(n):
    rows, size = [], 0
    while size < n:
        r = "%d\t%s\t%s\t%d\t%.3f\n" % (len(rows), rng.choice(WORDS), rng.choice(WORDS).upper(),
                                         rng.randrange(100000), rng.random())
        rows.append(r)
        size += len(r)
    return bytearray("".join(rows).encode()[:n])

# Shares of the bytes, as in a casual game's resources.
kinds = [("tex", texture, 0.30, (256 << 10, 8 * MiB)), ("audio", texture, 0.15, (512 << 10, 6 * MiB)),
         ("mesh", mesh, 0.25, (128 << 10, 4 * MiB)), ("json", json_doc, 0.15, (16 << 10, 1 * MiB)),
         ("table", table, 0.15, (16 << 10, 512 << 10))]
# One large atlas among the textures, for the memory of building a large bundle.
bundles = [("tex/atlas", "tex", texture(min(48, scale // 5) * MiB))]
for kind, make, share, (lo, hi) in kinds:
    budget = int(share * scale * MiB) - (len(bundles[0][2]) if kind == "tex" else 0)
    i = 0
    while budget > 0:
        n = min(budget, rng.randrange(lo, hi))
        bundles.append((kind + "/b%03d" % i, kind, make(n)))
        budget -= n
        i += 1

def edit(kind, data):
    n = len(data)
    cut = max(1, n * 3 // 100)  # a few percent of the bytes
    at = rng.randrange(0, n - cut)
    if kind in ("tex", "audio"):
        data[at:at + cut] = rng.randbytes(cut)
    elif kind == "mesh":
        for p in range(at - at % 4, at + cut - 3, 4):
            data[p:p + 4] = struct.pack("<f", rng.random())
    else:
        lines = data.split(b"\n")
        for k in rng.sample(range(len(lines)), max(1, len(lines) * 3 // 100)):
            lines[k] = lines[k][::-1]
        data[:] = b"\n".join(lines)

def write(version, items):
    root = os.path.join(out, version)
    os.makedirs(root + "/assets", exist_ok=True)
    desc = []
    for name, kind, data in items:
        path = os.path.join(root, "assets", name + ".bin")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        desc.append({"name": name, "tags": ["mainapp"], "assets": [name + ".bin"]})
    json.dump({"package": "DefaultPackage", "version": version, "assets": "assets", "bundles": desc},
              open(root + "/pack.json", "w"))

write("1", bundles)
changed = rng.sample(range(len(bundles)), max(1, len(bundles) // 10))
changed.append(0)  # the atlas changes too
second = [(n, k, bytearray(d)) for n, k, d in bundles]
for i in set(changed):
    edit(second[i][1], second[i][2])
write("2", second)
PY
"$BUILD/bin/respack" keygen --out "$WORK/keys/bench" >/dev/null
KEY=$(cat "$WORK/keys/bench.pub")
ROOT="$WORK/root"
"$BUILD/bin/respack" build --quiet --pack "$WORK/src/1/pack.json" --key "$WORK/keys/bench.key" --server-root "$ROOT" \
  > "$WORK/respack1.txt"

# --- nginx, logging the body bytes of every answer ---
NGINX_BYTES_LOG="$WORK/access.log" start_nginx "$ROOT"
served() { awk '{s += $3} END {print s + 0}' "$WORK/access.log"; }
run_ours() {  # cache -> prints "wall cpu_hash peak_rss" (assets_bench's figures)
  BENCH_START=$(python3 -c 'import time; print("%.6f" % time.time())') \
    "$BUILD/bin/assets_bench" download --url "$URL" --cache "$1" --public-key "$KEY" --concurrency 10 --name ours \
    > "$WORK/ours.txt"
  grep '^ours_phases_ms' "$WORK/ours.txt" | sed 's/^ours_/last_/' > "$WORK/phases.txt"
  python3 - "$WORK/ours.txt" <<'PY'
import sys
fig = dict(l.split(": ", 1) for l in open(sys.argv[1]).read().split("\n") if ": " in l)
threads = fig["ours_cpu_seconds_by_thread"].split()
cpu = dict(zip(threads[0::2], map(float, threads[1::2])))
print(fig["ours_seconds"], cpu.get("assets-hash", 0.0), fig["ours_peak_rss_mib"])
PY
}

# --- first install ---
: > "$WORK/access.log"
run_ours "$WORK/cache1" > /dev/null
PLAIN_ALL=$(du -sb --apparent-size "$WORK/cache1/DefaultPackage/bundles" | cut -f1)
printf 'install_plain_bytes: %s\n' "$PLAIN_ALL"
printf 'install_wire_bytes: %s\n' "$(served)"
printf 'install_wire_ratio: %.3f\n' "$(echo "$(served) $PLAIN_ALL" | awk '{print $1 / $2}')"
rm -rf "$WORK/cache1/DefaultPackage/temp"

# --- publication 2, with deltas from publication 1 ---
"$BUILD/bin/respack" build --quiet --pack "$WORK/src/2/pack.json" --key "$WORK/keys/bench.key" --server-root "$ROOT" \
  --base "$ROOT/DefaultPackage_1.manifest" > "$WORK/respack2.txt"
sed 's/^/respack_/' "$WORK/respack2.txt"
# The changed bundles: plain files of the root that the installed publication 1 does not hold.
( cd "$WORK/cache1/DefaultPackage/bundles" && find . -type f | sed 's|^\./||' | sort ) > "$WORK/v1.txt"
( cd "$ROOT/bundles" && find . -type f ! -name '*.zst' | sed 's|^\./||' | sort ) > "$WORK/all.txt"
comm -13 "$WORK/v1.txt" "$WORK/all.txt" > "$WORK/changed.txt"
PLAIN_CHANGED=$(cd "$ROOT/bundles" && xargs -a "$WORK/changed.txt" stat -c %s | awk '{s += $1} END {print s}')
printf 'changed_bundles: %s of %s\n' "$(wc -l < "$WORK/changed.txt")" "$(wc -l < "$WORK/v1.txt")"
printf 'changed_plain_bytes: %s\n' "$PLAIN_CHANGED"
: > "$WORK/curl.cfg"
while read -r f; do
  printf 'url = "%s/bundles/%s"\noutput = "%s/curl-out/%s"\n' "$URL" "$f" "$WORK" "$f" >> "$WORK/curl.cfg"
done < "$WORK/changed.txt"
run_curl() {
  rm -rf "$WORK/curl-out"; sync
  python3 - <<PY
import os, time
t0 = time.time()
pid = os.spawnvp(os.P_NOWAIT, "curl", ["curl", "--parallel", "--parallel-max", "10", "--no-progress-meter", "-s",
                                         "--create-dirs", "-K", "$WORK/curl.cfg"])
_, status = os.waitpid(pid, 0)
if status != 0:
    raise SystemExit("delta.sh: curl failed")
print("%.4f" % (time.time() - t0))
PY
}
update_pairs() {  # label
  : > "$WORK/pairs"
  for i in $(seq 1 "$RUNS"); do
    rm -rf "$WORK/cache2"; cp -a "$WORK/cache1" "$WORK/cache2"; sync
    : > "$WORK/access.log"
    if [ $((i % 2)) -eq 1 ]; then o=$(run_ours "$WORK/cache2"); w=$(served); c=$(run_curl)
    else c=$(run_curl); : > "$WORK/access.log"; o=$(run_ours "$WORK/cache2"); w=$(served); fi
    echo "$c $o $w" >> "$WORK/pairs"   # curl_wall ours_wall hash_cpu rss wire
  done
}
check_cache() {  # every cached bundle matches its name's hash (the name carries the plain SHA-256)
  ( cd "$WORK/cache2/DefaultPackage/bundles" && find . -type f | while read -r f; do
      h=$(sha256sum "$f" | cut -c1-64); [ "${f##*_}" = "$h" ] || echo "bad $f"; done ) | head -3
}

update_pairs
printf 'update_wire_bytes: %s\n' "$(awk '{print $5}' "$WORK/pairs" | median)"
printf 'update_wire_ratio: %.4f\n' "$(awk -v p="$PLAIN_CHANGED" '{print $5 / p}' "$WORK/pairs" | median)"
printf 'curl_full_seconds: %.3f\n' "$(awk '{print $1}' "$WORK/pairs" | median)"
printf 'update_seconds: %.3f\n' "$(awk '{print $2}' "$WORK/pairs" | median)"
printf 'update_seconds_ratio_to_curl_full: %.3f\n' "$(awk '{print $2 / $1}' "$WORK/pairs" | median)"
printf 'update_seconds_ratios: %s\n' "$(awk '{printf "%s%.2f", (NR>1?" ":""), $2 / $1}' "$WORK/pairs")"
printf 'delta_apply_cpu_seconds: %.3f\n' "$(awk '{print $3}' "$WORK/pairs" | median)"
printf 'peak_rss_mib_update: %.1f\n' "$(awk '{print $4}' "$WORK/pairs" | sort -g | tail -1)"
printf 'update_bad_cache_files: %s\n' "$(check_cache | wc -l)"
printf 'update_%s\n' "$(cat "$WORK/phases.txt")"
if [ "$RATE" != 0 ]; then
  stop_nginx
  NGINX_BYTES_LOG="$WORK/access.log" NGINX_LIMIT_RATE="$RATE" start_nginx "$ROOT"
  sed -i "s|http://127.0.0.1:[0-9]*|$URL|" "$WORK/curl.cfg"
  update_pairs
  printf 'curl_full_seconds_at_%s: %.3f\n' "$RATE" "$(awk '{print $1}' "$WORK/pairs" | median)"
  printf 'update_seconds_at_%s: %.3f\n' "$RATE" "$(awk '{print $2}' "$WORK/pairs" | median)"
  printf 'update_seconds_ratio_to_curl_full_at_%s: %.3f\n' "$RATE" "$(awk '{print $2 / $1}' "$WORK/pairs" | median)"
fi

# --- the same update without ranges, killed 10 times part-way ---
stop_nginx
NGINX_BYTES_LOG="$WORK/access.log" NGINX_LIMIT_RATE="$KILL_RATE" NGINX_NO_RANGES=1 start_nginx "$ROOT"
rm -rf "$WORK/cache2"; cp -a "$WORK/cache1" "$WORK/cache2"
: > "$WORK/access.log"
python3 - "$BUILD/bin/assets_bench" "$URL" "$WORK/cache2" "$KEY" <<'PY'
import os, random, signal, subprocess, sys, time
bench, url, cache, key = sys.argv[1:5]
rng = random.Random(3)
for i in range(10):
    p = subprocess.Popen([bench, "download", "--url", url, "--cache", cache, "--public-key", key,
                          "--concurrency", "10", "--name", "kill"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(rng.uniform(0.05, 1.2))
    p.send_signal(signal.SIGKILL)
    p.wait()
PY
"$BUILD/bin/assets_bench" download --url "$URL" --cache "$WORK/cache2" --public-key "$KEY" --concurrency 10 \
  --name kills_no_ranges > "$WORK/kills.txt"
printf 'kills_no_ranges_runs: 10 killed, then 1 to its end\n'
printf 'kills_no_ranges_wire_bytes: %s\n' "$(served)"
printf 'kills_no_ranges_partial_answers: %s\n' "$(awk '$2 == 206' "$WORK/access.log" | wc -l)"
printf 'kills_no_ranges_cached_bundles: %s\n' "$(find "$WORK/cache2/DefaultPackage/bundles" -type f | wc -l)"
"$BUILD/bin/assets_bench" download --url "$URL" --cache "$WORK/cache2" --public-key "$KEY" --name again > "$WORK/again.txt"
printf 'kills_no_ranges_missing_after: %s\n' "$(awk -F': ' '/^again_files:/ {print $2}' "$WORK/again.txt")"
printf 'kills_no_ranges_bad_files: %s\n' "$(check_cache | wc -l)"
