#!/usr/bin/env bash
# Content at scale. Prints one "name: value" line per figure.
#   bench/content.sh [BUILD_DIR]     (default: ./build; needs respack, assets_bench, nginx, curl, python3)
# Environment: RUNS (repeats of each timed figure, median reported; default 3), RESPACK_SIZES
# (default "10000 100000"), MANIFEST_SIZES (default "100000 1000000"), DOWNLOAD_SIZE (default
# 1000000: the manifest whose missing "dlc" bundles are downloaded from nginx and checked).
#   respack_seconds_<N>                   respack build of N generated bundles of two small files each
#                                         into a server root, all cores (target for 100,000: <= 60)
#   manifest_bytes_per_bundle_<N>         resident growth of loading a manifest of N bundles, per bundle
#                                         (target <= 120)
#   manifest_load_peak_over_resident_<N>  peak resident growth during the load over the growth after it
#                                         (target <= 1.5)
#   manifest_<N>_load_seconds             package initialisation from the cache (target for 1,000,000: <= 0.8)
#   missing_list_bytes_per_file_<N>       resident growth of listing every bundle as missing, per file
#                                         (target <= 200)
#   manifest_wire_ratio_<N>               bytes an update of one bundle in a hundred fetches for the
#                                         manifest (the delta against the manifest the device holds,
#                                         made and applied as respack and the device do) over the plain
#                                         manifest, real SHA-256 digests (target <= 0.35)
#   manifest_compressed_wire_ratio_<N>    the same for a device without that base: the compressed manifest
#   manifest_<N>_delta_make_seconds       making that delta, all cores; _apply_seconds: applying it
# The manifests have one asset per bundle, bundle names of about 20 characters and asset locations of
# about 30 ("level12/bundle12345", "Assets/Levels/12345/data.bytes"). When bench/launch.sh exists its
# lines follow.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/nginx.sh
bench_build "${1:-}"
RUNS=${RUNS:-3}
RESPACK_SIZES=${RESPACK_SIZES:-"10000 100000"}
MANIFEST_SIZES=${MANIFEST_SIZES:-"100000 1000000"}
DOWNLOAD_SIZE=${DOWNLOAD_SIZE:-1000000}
bench_setup content.sh "$BUILD/bin/respack" "$BUILD/bin/assets_bench" /usr/sbin/nginx curl python3
echo "load_average_at_start: $(cut -d' ' -f1 /proc/loadavg)"

# --- respack: generated packs, built RUNS times each into a fresh root ---
"$BUILD/bin/respack" keygen --out "$WORK/keys/bench" >/dev/null
for n in $RESPACK_SIZES; do
  python3 - "$WORK/src$n" "$n" <<'PY'
import json, os, sys
d, n = sys.argv[1], int(sys.argv[2])
bundles = []
for i in range(n):
    folder = "Levels/L%d/b%d" % (i // 1000, i)
    os.makedirs("%s/assets/%s" % (d, folder), exist_ok=True)
    for j, size in ((0, 64 + i % 200), (1, 300 + i % 500)):
        with open("%s/assets/%s/f%d.bytes" % (d, folder, j), "wb") as f:
            f.write(os.urandom(size))
    bundles.append({"name": "levels/b%d" % i, "tags": ["L%d" % (i % 3)], "assets": [folder + "/*.bytes"]})
json.dump({"package": "DefaultPackage", "version": "1", "assets": "assets", "bundles": bundles},
          open(d + "/pack.json", "w"))
PY
  for _ in $(seq 1 "$RUNS"); do
    rm -rf "$WORK/root$n"; sync
    s=$(date +%s.%N)
    "$BUILD/bin/respack" build --quiet --pack "$WORK/src$n/pack.json" --key "$WORK/keys/bench.key" \
      --server-root "$WORK/root$n" >/dev/null
    e=$(date +%s.%N)
    awk -v a="$s" -v b="$e" 'BEGIN { print b - a }'
  done | median | awk -v n="$n" '{printf "respack_seconds_%s: %.2f\n", n, $1}'
  rm -rf "$WORK/src$n" "$WORK/root$n"
done

# --- manifests: load, missing list, wire size; the download one against nginx ---
start_nginx "$WORK/content/root"

for n in $MANIFEST_SIZES; do
  "$BUILD/bin/assets_bench" content --make --bundles "$n" --dir "$WORK/content" > "$WORK/make-$n.txt"
  for r in $(seq 1 "$RUNS"); do
    rm -rf "$WORK/content/cache/DefaultPackage/bundles" "$WORK/content/cache/DefaultPackage/temp"
    args=()
    # One run of the download size fetches and checks its missing "dlc" bundles from nginx.
    if [ "$n" = "$DOWNLOAD_SIZE" ] && [ "$r" = 1 ]; then args=(--url "$URL"); fi
    "$BUILD/bin/assets_bench" content --bundles "$n" --dir "$WORK/content" "${args[@]}" > "$WORK/run-$n-$r.txt"
  done
  # Medians of the numeric figures over the runs; the download line as it came.
  cat "$WORK/make-$n.txt"
  cat "$WORK"/run-"$n"-*.txt | grep -v 'downloaded_files' | awk -F': ' '{print $1}' | sort -u | while read -r name; do
    grep -h "^$name: " "$WORK"/run-"$n"-*.txt | awk -F': ' '{print $2}' | median | awk -v k="$name" '{print k ": " $1}'
  done
  grep -h 'downloaded_files' "$WORK"/run-"$n"-*.txt || true
done
rm -rf "$WORK/content"

if [ -x bench/launch.sh ] || [ -f bench/launch.sh ]; then
  bash bench/launch.sh "$BUILD" || echo "content.sh: bench/launch.sh failed" >&2
fi
echo "load_average_at_end: $(cut -d' ' -f1 /proc/loadavg)"
