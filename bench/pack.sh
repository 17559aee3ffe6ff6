#!/usr/bin/env bash
# The build side of compressed bundles and deltas. Prints one "name: value" line per figure.
#   bench/pack.sh [BUILD_DIR]     (default: ./build; needs respack, python3, GNU time)
# Environment: BUNDLES (default 100000), THREADS (respack --threads; default 8).
#   respack_compressed_seconds_<N>   respack build of N bundles of two small files each (one random,
#                                    one text-like), compressing each into a server root (target:
#                                    <= 60, and near the build without compression)
#   respack_compressed_ratio_<N>     bytes on the wire over the stored bundles' bytes
#   delta_ratio_20MiB                one of twenty 1 MiB textures in a bundle replaced: the delta's
#                                    bytes over the bundle's transfer form
#   delta_seconds_20MiB, delta_seconds_200MiB
#                                    the publication with one --base (the build and the delta)
#   delta_peak_rss_mib_200MiB        respack's peak memory for that build
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/nginx.sh
bench_build "${1:-}"
BUNDLES=${BUNDLES:-100000}
THREADS=${THREADS:-8}
R="$BUILD/bin/respack"
bench_setup pack.sh "$R" python3 /usr/bin/time
"$R" keygen --out "$WORK/keys/k" >/dev/null
echo "load_average_at_start: $(cut -d' ' -f1 /proc/loadavg)"

# --- many small bundles ---
python3 - "$WORK/small" "$BUNDLES" <<'PY'
import json, os, random, sys
d, n = sys.argv[1], int(sys.argv[2])
random.seed(1)
words = ["level", "enemy", "spawn", "tile", "sprite", "sound", "speed", "health"]
bundles = []
for i in range(n):
    folder = "Levels/L%d/b%d" % (i // 1000, i)
    os.makedirs("%s/assets/%s" % (d, folder), exist_ok=True)
    with open("%s/assets/%s/f0.bytes" % (d, folder), "wb") as f:
        f.write(os.urandom(64 + i % 200))
    text = ""
    while len(text) < 300 + i % 500:
        text += '"%s": %d, ' % (random.choice(words), random.randint(0, 999))
    with open("%s/assets/%s/f1.bytes" % (d, folder), "w") as f:
        f.write(text[:300 + i % 500])
    bundles.append({"name": "levels/b%d" % i, "assets": [folder + "/*.bytes"]})
json.dump({"package": "DefaultPackage", "version": "1", "assets": "assets", "bundles": bundles},
          open(d + "/pack.json", "w"))
PY
sync
s=$(date +%s.%N)
"$R" build --quiet --threads "$THREADS" --pack "$WORK/small/pack.json" --key "$WORK/keys/k.key" \
  --server-root "$WORK/small/root" >"$WORK/small.out"
e=$(date +%s.%N)
awk -v a="$s" -v b="$e" -v n="$BUNDLES" 'BEGIN { printf "respack_compressed_seconds_%s: %.2f\n", n, b - a }'
sed -n 's/.*all bundles on the wire \([0-9]*\) of \([0-9]*\) bytes.*/\1 \2/p' "$WORK/small.out" |
  awk -v n="$BUNDLES" '{ printf "respack_compressed_ratio_%s: %.3f\n", n, $1 / $2 }'
rm -rf "$WORK/small"

# --- one texture replaced in a bundle of textures ---
for mib in 20 200; do
  d="$WORK/tex$mib"
  mkdir -p "$d/assets/tex"
  for i in $(seq 1 "$mib"); do head -c 1048576 /dev/urandom >"$d/assets/tex/t$i.bin"; done
  echo '{"package":"DefaultPackage","assets":"assets","bundles":[{"name":"textures","assets":["tex/*.bin"]}]}' \
    >"$d/pack.json"
  "$R" build --quiet --pack "$d/pack.json" --key "$WORK/keys/k.key" --server-root "$d/root" --version 1 >/dev/null
  head -c 1048576 /dev/urandom >"$d/assets/tex/t7.bin"
  s=$(date +%s.%N)
  /usr/bin/time -o "$d/time" -f "%M" "$R" build --quiet --pack "$d/pack.json" --key "$WORK/keys/k.key" \
    --server-root "$d/root" --version 2 --base "$d/root/DefaultPackage_1.manifest" >"$d/out"
  e=$(date +%s.%N)
  awk -v a="$s" -v b="$e" -v m="$mib" 'BEGIN { printf "delta_seconds_%sMiB: %.2f\n", m, b - a }'
  if [ "$mib" = 20 ]; then
    sed -n 's/.*by delta, \([0-9]*\) bytes against \([0-9]*\) for the full update.*/\1 \2/p' "$d/out" |
      awk '{ printf "delta_ratio_20MiB: %.3f\n", $1 / $2 }'
  else
    awk '{ printf "delta_peak_rss_mib_200MiB: %.0f\n", $1 / 1024 }' "$d/time"
  fi
  rm -rf "$d"
done
