#!/usr/bin/env bash
# run.sh -- builds kavrind and starts it in a ready contest directory (default: ./run).
# Usage: tools/run.sh [DIR] [kavrind options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages "${build_packages[@]}"
# The build says what it does: the first one takes a while, and its errors are shown in full.
echo "run.sh: building kavrind in $top/build ..." >&2
buildlog=$(mktemp)
trap 'rm -f "$buildlog"' EXIT
if ! { cmake -S "$top" -B "$top/build" -G Ninja -DKAVRIN_TESTS=OFF -DKAVRIN_BENCH=OFF &&
       cmake --build "$top/build" --target kavrind; } >"$buildlog" 2>&1; then
  cat "$buildlog" >&2
  echo "run.sh: the build failed (the messages above say why)" >&2
  exit 1
fi
rm -f "$buildlog"
dir=${1:-$top/run}
[ $# -gt 0 ] && shift
# kavrind makes a new directory itself and gives it the supplied colours.
exec "$top/build/kavrind" --dir "$dir" "$@"
