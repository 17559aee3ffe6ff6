#!/usr/bin/env bash
# Packs the demo for any static server:
#   scripts/demo-pack.sh OUT BASE_URL [BUILD_DIR]
# the demo's pack description, code module and launch settings through launcher-pack (what a game
# team runs from an installed launcher; see its header): OUT/server (one root per platform folder,
# and appupdate.json offering an update), OUT/builtin, OUT/resources, OUT/settings.json, and the
# signing key pair OUT/keys/demo.key and demo.pub, made on first use and kept.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out=${1:?usage: demo-pack.sh OUT BASE_URL [BUILD_DIR]}
base=${2:?usage: demo-pack.sh OUT BASE_URL [BUILD_DIR]}
build=$(cd "${3:-$root/build}" && pwd)
for f in bin/respack bin/launcher-metadata lib/GameCode.so; do
  [ -e "$build/$f" ] || { echo "demo-pack: no $build/$f; build first (cmake --build $build)" >&2; exit 1; }
done
exec bash "$root/scripts/launcher-pack" --quiet --pack "$root/demo/pack.json" --module "$build/lib/GameCode.so" \
  --settings "$root/demo/Resources/SettingAsset.json" --base "$base" --out "$out" --key-name demo \
  --min-version 90 --recommend-version 99 --tools "$build/bin" --data "$build/share/launcher"
