#!/usr/bin/env bash
# fuzz.sh -- builds the libFuzzer targets with clang (in build-fuzz/) and runs one of them.
# Usage: tools/fuzz.sh TARGET SECONDS   run TARGET (keys, records, prefix, settings, history, ctydat)
#                                        from its seed corpus for SECONDS; new inputs are kept
#                                        in build-fuzz/corpus/TARGET, crashes in build-fuzz/findings/
#        tools/fuzz.sh --ci [SECONDS]    every target over its seed corpus, then SECONDS each
#                                        (20 by default)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages "${build_packages[@]}" clang libclang-rt-14-dev
build=$top/build-fuzz
targets=(keys records prefix settings history ctydat)
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKAVRIN_FUZZ=ON -DKAVRIN_WERROR=ON -DKAVRIN_TESTS=OFF -DKAVRIN_BENCH=OFF >/dev/null
cmake --build "$build" --target "${targets[@]/#/fuzz_}"

run() { # TARGET SECONDS
  local t=$1 seconds=$2
  local corpus=$build/corpus/$t findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$top/tests/fuzz/corpus/$t"
}

if [ "${1:-}" = "--ci" ]; then
  seconds=${2:-20}
  for t in "${targets[@]}"; do
    echo "== fuzz_$t: the seed corpus"
    "$build/fuzz_$t" -runs=0 "$top/tests/fuzz/corpus/$t"
    echo "== fuzz_$t: $seconds s"
    run "$t" "$seconds"
  done
  exit 0
fi
[ $# -eq 2 ] || { sed -n 3,7p "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
printf '%s\n' "${targets[@]}" | grep -qx "$1" || { echo "fuzz.sh: no target $1 (${targets[*]})" >&2; exit 2; }
run "$1" "$2"
