#!/usr/bin/env bash
# run.sh -- builds kavrind and starts it in a ready contest directory (default: ./run).
# Usage: tools/run.sh [DIR] [kavrind options...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages "${build_packages[@]}"
cmake -S "$top" -B "$top/build" -G Ninja -DKAVRIN_TESTS=OFF -DKAVRIN_BENCH=OFF >/dev/null
cmake --build "$top/build" --target kavrind >/dev/null
dir=${1:-$top/run}
[ $# -gt 0 ] && shift
# kavrind makes a new directory itself and gives it the supplied colours.
exec "$top/build/kavrind" --dir "$dir" "$@"
