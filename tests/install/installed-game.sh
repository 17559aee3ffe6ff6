#!/usr/bin/env bash
# A game team's own game from an installed launcher only, as docs/launcher.md walks through it:
#   installed-game.sh BUILD_DIR SOURCE_DIR VERSION CXX
# installs BUILD_DIR into a temporary prefix, copies the demo's sources into a game folder of its own
# (the team's), builds the code module there with find_package(launcher) and again with pkg-config,
# packs it with the installed launcher-pack, serves it with nginx under the installed rules, and runs
# the installed launcher to the game's entry point with a scrubbed environment from another folder,
# on the desktop face and on the Android one (the installed Java bridge).
# Nothing that runs may reach into SOURCE_DIR or BUILD_DIR: the dynamic loader's file log and the
# trace are searched for both.
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd) version=$3 cxx=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/launcher-install-XXXXXX")
nginx_pid=""
finish() {
  status=$?
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "install test: FAILED, files kept in $work" >&2; fi
}
trap finish EXIT
fail() {
  echo "install test: $*" >&2
  exit 1
}
step() { echo "install test: $*"; }
clean_env=(env -i "PATH=/usr/bin:/bin" "HOME=$work/home" "LANG=C.UTF-8")
mkdir -p "$work/home" "$work/run"

step "installing into $work/prefix"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$work/prefix

step "the prefix: versioned libraries under the project's name, the tools, the data"
for f in bin/launcher bin/respack bin/resserver bin/launcher-metadata bin/launcher-pack \
         lib/liblaunchercore.so.$version lib/liblauncher_engine.so.${version%%.*} \
         lib/liblauncher_java.so lib/pkgconfig/launcher.pc lib/cmake/launcher/launcherConfig.cmake \
         share/launcher/Resources/UI/UI_LoadingAsset1.json share/launcher/nginx/resource-root.conf; do
  [ -e "$prefix/$f" ] || fail "no $f in the prefix"
done
if [ -e "$build/lib/liblauncher_render.so" ] && [ ! -e "$prefix/lib/liblauncher_render.so" ]; then
  fail "the renderer the launcher was built with is not installed"
fi
if ls "$prefix/lib" | grep -v -E '^(liblauncher|pkgconfig$|cmake$)' | grep -q .; then
  fail "libraries without the project's name in lib/: $(ls "$prefix/lib" | grep -v -E '^(liblauncher|pkgconfig$|cmake$)' | tr '\n' ' ')"
fi
said=$(cd "$work/run" && "${clean_env[@]}" "$prefix/bin/launcher" --version)
[ "$said" = "launcher $version" ] || fail "launcher --version said '$said', not 'launcher $version'"
pc_version=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --modversion launcher)
[ "$pc_version" = "$version" ] || fail "launcher.pc says version $pc_version"
help=$(cd "$work/run" && "${clean_env[@]}" "$prefix/bin/launcher" --help) || fail "the installed launcher does not start"
grep -q -F -- "$prefix/share/launcher/Resources" <<<"$help" || fail "the default --resources is not the prefix's: $help"
for dir in "$src" "$build"; do
  grep -q -F -- "$dir/" <<<"$help" && fail "a default of the installed launcher is in $dir: $help"
done
"$prefix/bin/resserver" --help | grep -q -i "development" || fail "resserver --help does not say it is for development"

step "the game team's folder, with nothing of this tree but copies"
game=$work/game
mkdir -p "$game/src"
cp "$src/demo/code/GameApp.cpp" "$game/src/"
cp -a "$src/demo/assets" "$game/assets"
cp "$src/demo/pack.json" "$game/pack.json"
cp "$src/demo/Resources/SettingAsset.json" "$game/settings.json"
cp "$src/tests/install/GameProject.cmake" "$game/CMakeLists.txt"

step "building the module with find_package(launcher)"
cmake -S "$game" -B "$game/build" -G Ninja -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$game/build" >/dev/null
[ -f "$game/build/GameCode.so" ] || fail "no GameCode.so from the game's build"

step "building it again with pkg-config"
# shellcheck disable=SC2046
"$cxx" -shared -fPIC -o "$game/build/GameCodePc.so" "$game/src/GameApp.cpp" -Wl,-z,defs \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs launcher)

# Every installed header compiles with those flags alone, the Java bridge's (jni.h) included.
echo '#include "platform/java/JavaVm.h"' >"$work/uses-java.cpp"
# shellcheck disable=SC2046
"$cxx" -fsyntax-only "$work/uses-java.cpp" $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags launcher) ||
  fail "the Java bridge's headers do not compile with pkg-config's flags"

step "serving the game's server root with nginx and the installed rules"
out=$work/out
mkdir -p "$out/server" "$work/nginx/logs"
for attempt in 1 2 3 4 5; do
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$work/nginx/nginx.conf" <<EOF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/logs/error.log warn;
events { worker_connections 64; }
http {
  access_log $work/nginx/logs/access.log;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  server {
    listen 127.0.0.1:$port;
    root $out/server;
    include $prefix/share/launcher/nginx/resource-root.conf;
  }
}
EOF
  /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" &
  nginx_pid=$!
  for _ in $(seq 1 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$nginx_pid" 2>/dev/null && curl -s -o /dev/null "http://127.0.0.1:$port/"; then break; fi
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
done
[ -n "$nginx_pid" ] || fail "nginx did not start: $(cat "$work/nginx/logs/error.log")"
base="http://127.0.0.1:$port"

step "packing it with the installed launcher-pack"
pack() {
  (cd "$work/run" && "${clean_env[@]}" "$prefix/bin/launcher-pack" --pack "$game/pack.json" \
     --module "$game/build/GameCode.so" --settings "$game/settings.json" --base "$base" --out "$out")
}
pack >"$work/pack1.log" 2>&1 || fail "launcher-pack failed: $(cat "$work/pack1.log")"
[ "$(stat -c %a "$out/keys/game.key")" = 600 ] || fail "the secret key's mode is $(stat -c %a "$out/keys/game.key")"
secret=$(grep -v -- '-----' "$out/keys/game.key" | tr -d '\n')
[ -n "$secret" ] || fail "an empty secret key"
grep -q -F "$secret" "$work/pack1.log" && fail "launcher-pack printed the secret key"
public=$(cat "$out/keys/game.pub")
pack >"$work/pack2.log" 2>&1 || fail "launcher-pack failed the second time: $(cat "$work/pack2.log")"
[ "$(cat "$out/keys/game.pub")" = "$public" ] || fail "a second pack made a new key pair"
grep -q -F "$secret" "$work/pack2.log" && fail "launcher-pack printed the secret key"
version_code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["VersionCode"])' "$game/settings.json")
for p in pc android ios webgl; do
  [ -f "$out/server/$p/$version_code/DefaultPackage.version" ] || fail "no server root for $p"
done
[ -f "$out/server/appupdate.json" ] && [ -f "$out/resources/SettingAsset.json" ] && [ -d "$out/builtin" ] ||
  fail "launcher-pack left out the update document, the resources or the built-in package"
python3 - "$out/settings.json" "$base" "$public" <<'PY' || fail "the packed settings do not point at the server"
import json, sys
s = json.load(open(sys.argv[1]))
assert s["HotFixReleaseURL"] == s["HotFixDebugURL"] == sys.argv[2], s
assert s["ForceUpdateReleaseURL"] == sys.argv[2] + "/appupdate.json", s
assert s["ResourcePublicKey"] == sys.argv[3], s
PY
grep -q -r -F "$secret" "$out/server" "$out/builtin" "$out/resources" "$out/settings.json" &&
  fail "the secret key is in what is shipped"

step "the server's caching rules"
header() { curl -s -D - -o /dev/null "${@:2}" "$base/$1" | tr -d '\r'; }
bundle=$(cd "$out/server" && ls pc/$version_code/bundles/ | head -n 1)
header "pc/$version_code/bundles/$bundle" | grep -q -i '^Cache-Control: public, max-age=31536000, immutable' ||
  fail "a bundle is not cacheable for ever: $(header "pc/$version_code/bundles/$bundle")"
header "pc/$version_code/DefaultPackage.version" | grep -q -i '^Cache-Control: public, max-age=60$' ||
  fail "the version file is not short-lived: $(header "pc/$version_code/DefaultPackage.version")"
header "appupdate.json" | grep -q -i '^Cache-Control: public, max-age=60$' || fail "appupdate.json is not short-lived"
for m in DefaultPackage_1.0.0.manifest DefaultPackage_1.0.0.manifest.zst DefaultPackage_1.0.0.manifest3.zst; do
  [ -f "$out/server/pc/$version_code/$m" ] || fail "no $m in the root"
  header "pc/$version_code/$m" | grep -q -i '^Cache-Control: no-cache$' ||
    fail "$m, which a forced build replaces under its name, may be cached: $(header "pc/$version_code/$m")"
done
header "pc/$version_code/bundles/$bundle" -H 'Range: bytes=1-4' | grep -q '^HTTP/1.1 206' || fail "no range requests"
header "pc/$version_code/bundles/$bundle" -H 'Accept-Encoding: gzip' | grep -q -i '^Content-Encoding' &&
  fail "a bundle's body was transformed"

step "running the installed launcher to the game's entry point"
status=0
# A launcher held in a box would wait for a press for ever: the time limit makes that a failure.
(cd "$work/run" && timeout 120 "${clean_env[@]}" LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$prefix/bin/launcher" \
   --settings "$out/settings.json" --builtin "$out/builtin" --data "$work/device" --headless --fast \
   --press root/LoadingPanel/firstGame/btnPlay --until game-start --trace "$work/trace.jsonl") \
  >"$work/launcher.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the launcher ended with $status: $(tail -n 20 "$work/launcher.out")"
python3 - "$work/trace.jsonl" <<'PY' || fail "the game's entry point did not run"
import json, sys
starts = [e for e in map(json.loads, open(sys.argv[1], encoding="utf-8"))
          if e.get("kind") == "hot" and e.get("type") == "GameApp" and e.get("method") == "Start"]
sys.exit(0 if len(starts) == 1 else 1)
PY
python3 - "$work/trace.jsonl" <<'PY' || fail "the launch logged errors"
import json, sys
errors = [e["text"] for e in map(json.loads, open(sys.argv[1], encoding="utf-8"))
          if e.get("kind") == "log" and e.get("level") in ("Error", "Exception", "Assert")]
print("\n".join(errors), file=sys.stderr)
sys.exit(1 if errors else 0)
PY
grep -q "GET /pc/$version_code/bundles/hotcode_" "$work/nginx/logs/access.log" || fail "the code module was not downloaded"
ls "$work"/ld.* >/dev/null 2>&1 || fail "no file log of the dynamic loader"
grep -q "liblauncher_engine.so" "$work"/ld.* || fail "the loader's file log names no library"
for dir in "$src" "$build"; do
  if grep -l -F "$dir/" "$work"/ld.* "$work/trace.jsonl" >/dev/null; then
    fail "the installed launcher reached into $dir: $(grep -h -F "$dir/" "$work"/ld.* "$work/trace.jsonl" | head -n 3)"
  fi
done
step "again on the Android face: the installed Java bridge and its jars"
# The Java machine handles its own signals: under AddressSanitizer the launcher leaves them to it,
# and the leak check, whose scan stumbles over the machine's guard pages, is left to the end-to-end
# tests (this run is about what is installed); otherwise this does nothing.
jvm_env=("ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:allow_user_segv_handler=1:detect_leaks=0:abort_on_error=1")
status=0
(cd "$work/run" && timeout 120 "${clean_env[@]}" "${jvm_env[@]}" "$prefix/bin/launcher" --platform android \
   --settings "$out/settings.json" --builtin "$out/builtin" --data "$work/device-android" --headless --fast \
   --press root/LoadingPanel/firstGame/btnPlay --until game-start --trace "$work/trace-android.jsonl") \
  >"$work/launcher-android.out" 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "the Android run ended with $status: $(tail -n 20 "$work/launcher-android.out")"
python3 - "$work/trace-android.jsonl" <<'PY' || fail "the Android run did not go through the JNI face to the entry point"
import json, sys
lines = list(map(json.loads, open(sys.argv[1], encoding="utf-8")))
faces = {e.get("face") for e in lines if e.get("kind") == "native"}
starts = [e for e in lines if e.get("kind") == "hot" and e.get("type") == "GameApp" and e.get("method") == "Start"]
sys.exit(0 if faces == {"android"} and len(starts) == 1 else 1)
PY
step "passed"
