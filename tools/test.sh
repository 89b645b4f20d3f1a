#!/usr/bin/env bash
# test.sh -- builds everything and runs the whole test suite.
# Usage: tools/test.sh [--sanitize | --release]   (KAVRIN_TEST_JOBS=N: N tests at a time)
#   --sanitize: AddressSanitizer and UBSan build (build-asan/)
#   --release:  the optimised build a packager makes (build-release/)
# Warnings are errors here, as in CI; a plain cmake build only shows them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages "${build_packages[@]}" "${test_packages[@]}"
# The options are given in full: run.sh configures the same build folder without the tests.
build=$top/build
flags=(-DKAVRIN_TESTS=ON -DKAVRIN_BENCH=ON -DKAVRIN_SANITIZE=OFF -DKAVRIN_WERROR=ON)
case "${1:-}" in
  --sanitize)
    build=$top/build-asan
    flags=(-DKAVRIN_TESTS=ON -DKAVRIN_SANITIZE=ON -DKAVRIN_BENCH=OFF -DKAVRIN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug) ;;
  --release)
    build=$top/build-release
    flags=(-DKAVRIN_TESTS=ON -DKAVRIN_SANITIZE=OFF -DKAVRIN_BENCH=OFF -DKAVRIN_WERROR=ON -DCMAKE_BUILD_TYPE=Release) ;;
  "") ;;
  *) echo "usage: tools/test.sh [--sanitize | --release]" >&2; exit 2 ;;
esac
# The ADIF export is read back by an independent parser from the npm registry. Offline (or
# without npm) that one test is skipped and says why; the rest of the suite runs.
if [ -f "$top/tests/adif/package.json" ] && [ ! -d "$top/tests/adif/node_modules" ]; then
  (cd "$top/tests/adif" && npm install --silent --no-audit --no-fund) ||
    { rm -rf "$top/tests/adif/node_modules"; echo "npm could not install the ADIF parser: its test is skipped" >&2; }
fi
cmake -S "$top" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
# KAVRIN_TEST_JOBS: how many tests run at once (default: one per core). ctest pads every
# line to its longest test name; each line is given as count, outcome, time and then the
# name, so that it reads at 80 columns.
jobs=${KAVRIN_TEST_JOBS:-$(nproc)}
# No station settings of this machine's user or system change what the tests see.
mkdir -p "$build/empty-config"
export XDG_CONFIG_HOME=$build/empty-config XDG_CONFIG_DIRS=$build/empty-config
# A failure's reason is repeated at the very end, where a short tail of the output shows it.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$build"
status=0
ctest --output-on-failure -j"$jobs" 2>&1 | tee "$log" |
  sed -u -E 's/^ *([0-9]+\/[0-9]+) Test +#[0-9]+: ([^ ]+) [. ]*([^0-9]*[^ 0-9]) +([0-9.]+) sec$/\1 \3 \4 s  \2/' ||
  status=$?
if [ "$status" != 0 ]; then
  echo "--- why (the first lines that say so):"
  grep -E -A2 '^FAIL|: Failure$|^Expected|Which is:' "$log" | cut -c1-160 | head -12 || true
fi
exit "$status"
