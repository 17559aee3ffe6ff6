# Sourced by the benchmarks: the set-up they share and the servers they run on loopback.
#
# bench_build DIR: BUILD, the absolute path of the build folder DIR (default: build).
#
# bench_setup NAME TOOL...: what a benchmark needs first: each TOOL present (else "NAME: TOOL is
# missing" and exit 1), a work folder WORK, removed at exit together with the servers started below
# (KEEP=1 keeps it and says where), and `median` (the median of the numbers on its input, one a line).
#
# start_nginx ROOT [DIR [PORT]] starts nginx on PORT (default: a free loopback port) in its own
# prefix DIR (default $WORK/nginx), serving ROOT, and sets URL and NGINX_PID once it answers;
# stop_nginx stops it (bench_cleanup does at exit). NGINX_BYTES_LOG=FILE logs "<uri> <status> <body
# bytes>" per answer there; NGINX_LIMIT_RATE=R limits each connection to R bytes a second (nginx's
# limit_rate); NGINX_NO_RANGES=1 answers range requests with the whole file, as servers without
# ranges do. For a server of other rules: NGINX_CONNECTIONS (worker_connections, default 1024),
# NGINX_LISTEN (options of the listen directive), NGINX_HTTP (directives added to the http block)
# and NGINX_SERVER (the server block's directives instead of a bare `location / { }`).
#
# start_resserver RESSERVER ROOT starts that resserver binary on a free loopback port serving ROOT
# (its log: $WORK/resserver.log) and sets URL and RESSERVER_PID once it has said its address.

bench_build() {
  BUILD=$(cd "${1:-build}" && pwd)
}
bench_setup() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
  WORK=$(mktemp -d "/tmp/${name%.sh}-bench-XXXXXX")
  NGINX_PID=""
  RESSERVER_PID=""
  trap bench_cleanup EXIT
}
bench_stop() {  # PID: stops a server this script started
  if [ -n "$1" ]; then kill "$1" 2>/dev/null || true; wait "$1" 2>/dev/null || true; fi
}
stop_nginx() {
  bench_stop "$NGINX_PID"
  NGINX_PID=""
}
bench_cleanup() {
  stop_nginx
  bench_stop "$RESSERVER_PID"
  if [ -n "${KEEP:-}" ]; then echo "kept: $WORK" >&2; else rm -rf "$WORK"; fi
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

start_nginx() {
  local root=$1 dir=${2:-$WORK/nginx} port=${3:-$(free_port)} server="    location / { }"
  [ -z "${NGINX_SERVER:-}" ] || server=$NGINX_SERVER
  mkdir -p "$dir/logs"
  cat > "$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/logs/error.log warn;
events { worker_connections ${NGINX_CONNECTIONS:-1024}; }
http {
  log_format bytes '\$uri \$status \$body_bytes_sent';
  access_log ${NGINX_BYTES_LOG:-off}${NGINX_BYTES_LOG:+ bytes};
  limit_rate ${NGINX_LIMIT_RATE:-0};
  ${NGINX_NO_RANGES:+max_ranges 0;}
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
${NGINX_HTTP:-}
  server {
    listen 127.0.0.1:$port${NGINX_LISTEN:+ $NGINX_LISTEN};
    root $root;
$server
  }
}
CONF
  /usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/logs/error.log" &
  NGINX_PID=$!
  URL="http://127.0.0.1:$port"
  for _ in $(seq 1 100); do curl -s -o /dev/null "$URL/" && break; sleep 0.05; done
}

start_resserver() {
  local binary=$1 root=$2 log=$WORK/resserver.log
  mkdir -p "$root"
  "$binary" --root "$root" --port 0 >"$log" 2>&1 &
  RESSERVER_PID=$!
  URL=""
  for _ in $(seq 1 200); do
    URL=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" 2>/dev/null | head -n 1 || true)
    [ -n "$URL" ] && return 0
    kill -0 "$RESSERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "resserver did not start" >&2
  cat "$log" >&2
  exit 1
}
