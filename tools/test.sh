#!/usr/bin/env bash
# test.sh -- builds everything and runs the whole test suite.
# Usage: tools/test.sh [--sanitize]   (--sanitize: AddressSanitizer and UBSan build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages "${build_packages[@]}" "${test_packages[@]}"
# The options are given in full: run.sh configures the same build folder without the tests.
build=$top/build
flags=(-DKAVRIN_TESTS=ON -DKAVRIN_BENCH=ON -DKAVRIN_SANITIZE=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  build=$top/build-asan
  flags=(-DKAVRIN_TESTS=ON -DKAVRIN_SANITIZE=ON -DKAVRIN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi
if [ -f "$top/tests/adif/package.json" ] && [ ! -d "$top/tests/adif/node_modules" ]; then
  (cd "$top/tests/adif" && npm install --silent --no-audit --no-fund)
fi
cmake -S "$top" -B "$build" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$build"
cd "$build" && ctest --output-on-failure -j"$(nproc)"
