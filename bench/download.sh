#!/usr/bin/env bash
# Download benchmark of the asset layer. Prints one "name: value" line per figure.
#   bench/download.sh [BUILD_DIR]     (default: ./build; needs respack, assets_bench, nginx, curl)
# 1. 200 bundles of 1 MiB served by nginx on loopback: our downloader (10 at once, checked and
#    cached) against `curl --parallel --parallel-max 10` fetching the same files to disk, alternated
#    in the same run; the median of each and their ratio (target at most 1.25, aim 1.1).
# 2. 1 GiB in 16 bundles of 64 MiB: peak memory and the longest frame of main-thread work.
# 3. Manifests of 25,000 to 100,000 bundles: load time and the time to list what is missing.
set -euo pipefail

BUILD=${1:-build}
BUILD=$(cd "$BUILD" && pwd)
RUNS=${RUNS:-5}
for tool in "$BUILD/bin/respack" "$BUILD/bin/assets_bench" /usr/sbin/nginx curl python3; do
  command -v "$tool" >/dev/null || { echo "download.sh: $tool is missing" >&2; exit 1; }
done

WORK=$(mktemp -d /tmp/asset-bench-XXXXXX)
NGINX_PID=""
cleanup() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

now() { date +%s.%N; }
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# --- inputs: two packs built with respack ---
"$BUILD/bin/respack" keygen --out "$WORK/keys/bench" >/dev/null
KEY=$(cat "$WORK/keys/bench.pub")
make_pack() {  # name count size_mib
  local dir="$WORK/$1"
  mkdir -p "$dir/assets"
  for i in $(seq 1 "$2"); do head -c "$(( $3 * 1048576 ))" /dev/urandom > "$dir/assets/f$i.bin"; done
  python3 - "$dir" "$2" <<'PY'
import json, sys
d, n = sys.argv[1], int(sys.argv[2])
json.dump({"package": "DefaultPackage", "version": "1", "assets": "assets",
           "bundles": [{"name": "b%d" % i, "tags": ["mainapp"], "assets": ["f%d.bin" % i]} for i in range(1, n + 1)]},
          open(d + "/pack.json", "w"))
PY
  "$BUILD/bin/respack" build --quiet --pack "$dir/pack.json" --key "$WORK/keys/bench.key" --server-root "$WORK/root/$1" >/dev/null
}
make_pack small 200 1
make_pack large 16 64

# --- nginx on a free loopback port, in its own prefix ---
PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p "$WORK/nginx/logs"
cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server { listen 127.0.0.1:$PORT; root $WORK/root; location / { } }
}
CONF
/usr/sbin/nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/logs/error.log" &
NGINX_PID=$!
for _ in $(seq 1 100); do curl -s -o /dev/null "http://127.0.0.1:$PORT/small/DefaultPackage.version" && break; sleep 0.05; done
URL="http://127.0.0.1:$PORT"

# --- 1. 200 x 1 MiB: ours against curl, alternated ---
CURLCFG="$WORK/curl.cfg"
: > "$CURLCFG"
for f in "$WORK"/root/small/bundles/*; do
  n=$(basename "$f")
  printf 'url = "%s/small/bundles/%s"\noutput = "%s/curl-out/%s"\n' "$URL" "$n" "$WORK" "$n" >> "$CURLCFG"
done
run_curl() {
  rm -rf "$WORK/curl-out"; mkdir -p "$WORK/curl-out"
  local t0; t0=$(now)
  curl --parallel --parallel-max 10 --no-progress-meter -s -K "$CURLCFG" 2>/dev/null
  awk -v a="$(now)" -v b="$t0" 'BEGIN {print a - b}'
}
run_ours() {
  "$BUILD/bin/assets_bench" download --url "$URL/small" --cache "$WORK/cache-small" --public-key "$KEY" \
    --concurrency 10 --name small | awk -F': ' '/^small_seconds/ {print $2}'
}
run_curl >/dev/null; run_ours >/dev/null   # warm the page cache and nginx
: > "$WORK/t-curl"; : > "$WORK/t-ours"
for _ in $(seq 1 "$RUNS"); do
  run_curl >> "$WORK/t-curl"
  run_ours >> "$WORK/t-ours"
done
C=$(median < "$WORK/t-curl"); O=$(median < "$WORK/t-ours")
echo "small_files: 200"
echo "small_file_mib: 1"
echo "small_runs: $RUNS"
printf 'small_curl_parallel_seconds: %.3f\n' "$C"
printf 'small_ours_seconds: %.3f\n' "$O"
printf 'small_ratio_ours_to_curl: %.3f\n' "$(awk -v a="$O" -v b="$C" 'BEGIN {print a / b}')"
"$BUILD/bin/assets_bench" download --url "$URL/small" --cache "$WORK/cache-small" --public-key "$KEY" \
  --concurrency 10 --name small_last | grep -E 'longest_frame|peak_rss'
rm -rf "$WORK/cache-small" "$WORK/curl-out"

# --- 2. 1 GiB: memory and frames ---
"$BUILD/bin/assets_bench" download --url "$URL/large" --cache "$WORK/cache-large" --public-key "$KEY" \
  --concurrency 10 --name gib
rm -rf "$WORK/cache-large"

# --- 3. manifests ---
for n in 25000 50000 100000; do
  "$BUILD/bin/assets_bench" manifest --bundles "$n" --dir "$WORK/manifest"
done | tee "$WORK/manifest.txt" | grep -v '_bytes:'
A=$(awk -F': ' '/manifest_25000_total_seconds/ {print $2}' "$WORK/manifest.txt")
B=$(awk -F': ' '/manifest_100000_total_seconds/ {print $2}' "$WORK/manifest.txt")
printf 'manifest_growth_100000_over_25000: %.2f\n' "$(awk -v a="$B" -v b="$A" 'BEGIN {print a / b}')"
