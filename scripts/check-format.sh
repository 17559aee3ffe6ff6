#!/usr/bin/env bash
# Fails when a C++ file of the tree does not match the project's .clang-format (clang-format 16).
#   scripts/check-format.sh          every tracked C++ file
#   scripts/check-format.sh FILE...  only these
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-16}
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
if ! printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 32 "$formatter" --dry-run -Werror; then
  echo "check-format: the files above do not match .clang-format; run: $formatter -i FILE" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files match .clang-format"
