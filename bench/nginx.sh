# Sourced by the benchmarks: start_nginx ROOT starts nginx on a free loopback port in its own prefix
# ($WORK/nginx), serving ROOT, and sets URL and NGINX_PID once it answers. The caller stops it
# (kill "$NGINX_PID") in its exit trap. NGINX_BYTES_LOG=FILE logs "<uri> <status> <body bytes>" per
# answer there; NGINX_LIMIT_RATE=R limits each connection to R bytes a second (nginx's limit_rate);
# NGINX_NO_RANGES=1 answers range requests with the whole file, as servers without ranges do.

# bench_setup NAME TOOL...: what a benchmark that serves files needs first: each TOOL present (else
# "NAME: TOOL is missing" and exit 1), a work folder WORK, removed at exit together with the nginx
# that start_nginx started, and `median` (the median of the numbers on its input, one a line).
bench_setup() {
  local name=$1 tool
  shift
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$name: $tool is missing" >&2; exit 1; }
  done
  WORK=$(mktemp -d "/tmp/${name%.sh}-bench-XXXXXX")
  NGINX_PID=""
  trap bench_cleanup EXIT
}
bench_cleanup() {
  if [ -n "$NGINX_PID" ]; then kill "$NGINX_PID" 2>/dev/null || true; wait "$NGINX_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
median() { sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

start_nginx() {
  local root=$1 port
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  mkdir -p "$WORK/nginx/logs"
  cat > "$WORK/nginx/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  log_format bytes '\$uri \$status \$body_bytes_sent';
  access_log ${NGINX_BYTES_LOG:-off}${NGINX_BYTES_LOG:+ bytes};
  limit_rate ${NGINX_LIMIT_RATE:-0};
  ${NGINX_NO_RANGES:+max_ranges 0;}
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server { listen 127.0.0.1:$port; root $root; location / { } }
}
CONF
  /usr/sbin/nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/logs/error.log" &
  NGINX_PID=$!
  URL="http://127.0.0.1:$port"
  for _ in $(seq 1 100); do curl -s -o /dev/null "$URL/" && break; sleep 0.05; done
}
