#!/usr/bin/env bash
# Packs the demo for any static server:
#   scripts/demo-pack.sh OUT BASE_URL [BUILD_DIR]
# OUT/server     the resource root, one copy per platform folder (<BASE_URL>/pc/100, /android/100, ...)
#                and the application-update document appupdate.json
# OUT/builtin    the built-in package (the application's read-only data folder)
# OUT/resources  the built-in resources (layouts, texts)
# OUT/settings.json  the demo's launch settings, with its addresses on BASE_URL and the public key
# OUT/keys/      the signing key pair, made on first use and kept (the secret half never leaves OUT)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out=${1:?usage: demo-pack.sh OUT BASE_URL [BUILD_DIR]}
base=${2:?usage: demo-pack.sh OUT BASE_URL [BUILD_DIR]}
build=${3:-$root/build}
base=${base%/}
respack="$build/bin/respack"
[ -x "$respack" ] || { echo "demo-pack: no $respack; build first (cmake --build $build)" >&2; exit 1; }
[ -f "$build/demo/pack.json" ] || { echo "demo-pack: no demo assets in $build/demo; build the demo_assets target" >&2; exit 1; }

mkdir -p "$out/keys"
if [ ! -f "$out/keys/demo.key" ]; then
  "$respack" keygen --out "$out/keys/demo" >/dev/null
fi
version_code=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["VersionCode"])' "$root/demo/Resources/SettingAsset.json")

rm -rf "$out/builtin" "$out/resources"
mkdir -p "$out/server/pc/$version_code" "$out/builtin"
"$respack" build --quiet --pack "$build/demo/pack.json" --key "$out/keys/demo.key" \
  --server-root "$out/server/pc/$version_code" --builtin-root "$out/builtin" --force
for platform in android ios webgl; do
  rm -rf "$out/server/$platform/$version_code"
  mkdir -p "$out/server/$platform"
  cp -a "$out/server/pc/$version_code" "$out/server/$platform/$version_code"
done
printf '{"MinVersion": 90, "RecommendVersion": 99}\n' > "$out/server/appupdate.json"

cp -a "$root/demo/Resources" "$out/resources"
python3 - "$root/demo/Resources/SettingAsset.json" "$out/settings.json" "$base" "$out/keys/demo.pub" <<'PY'
import json, sys
src, dst, base, pub = sys.argv[1:5]
settings = json.load(open(src))
settings["HotFixDebugURL"] = settings["HotFixReleaseURL"] = base
settings["ForceUpdateDebugURL"] = settings["ForceUpdateReleaseURL"] = base + "/appupdate.json"
settings["ResourcePublicKey"] = open(pub).read().strip()
json.dump(settings, open(dst, "w"), indent=2, ensure_ascii=False)
PY
echo "demo-pack: $out (server root for $base)"
