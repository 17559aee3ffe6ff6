#!/usr/bin/env bash
# The demo, from a fresh clone:
#   bash scripts/demo.sh [LAUNCHER OPTIONS...]
# installs the Debian packages that are missing, builds the launcher, respack, resserver and the demo
# game, packs the demo into build/demo-run (scripts/demo-pack.sh), serves it with resserver on a free
# loopback port, and runs the launcher against it headless: boot, app-update check, patch, the demo
# game's first-launch consent (its play button is pressed for you), one game session over the game
# services, and the quit. The server is stopped however the run ends; the exit status is the
# launcher's (0: the game ran to its quit).
#
# build/demo-run/data is the device's persistent folder and is kept, so a second run downloads
# nothing and skips the consent; delete it to start as a new player. Extra options go to the launcher,
# e.g. --platform android, --language fr, or --fast (frame by frame on the manual clock).
# Environment: BUILD_DIR (default build), JOBS (parallel build jobs, default 6).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
run="$build/demo-run"

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "${JOBS:-6}" --target launcher respack resserver demo_assets

mkdir -p "$run/server"
server_log="$run/resserver.log"
"$build/bin/resserver" --root "$run/server" --port 0 >"$server_log" 2>&1 &
server_pid=$!
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# resserver prints the address it listens on once the socket is bound.
url=""
for _ in $(seq 1 200); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$server_log" 2>/dev/null | head -n 1 || true)
  [ -n "$url" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$url" ]; then
  echo "demo: resserver did not start:" >&2
  cat "$server_log" >&2
  exit 1
fi

bash scripts/demo-pack.sh "$run" "$url" "$build"
echo "demo: serving $run/server at $url; running the launcher (trace: $run/trace.jsonl)"
status=0
"$build/bin/launcher" --settings "$run/settings.json" --resources "$run/resources" --builtin "$run/builtin" \
  --data "$run/data" --headless --press root/LoadingPanel/firstGame/btnPlay \
  --trace "$run/trace.jsonl" "$@" || status=$?

downloads=$(grep -c '"GET [^"]*/bundles/' "$server_log" || true)
echo "demo: the launcher ended with status $status; $downloads bundle download(s) this run"
if [ "$status" -eq 0 ] && command -v python3 >/dev/null; then
  python3 - "$run/trace.jsonl" <<'PY' || true
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    entry = json.loads(line)
    if entry.get("kind") == "demo" and entry.get("step") == "done":
        steps = ", ".join(f"{k} {'ok' if v else 'FAILED'}" for k, v in entry["steps"].items())
        print(f"demo: the game session: {steps}; {entry['coins']} coins")
PY
fi
exit "$status"
