#!/usr/bin/env bash
# package.sh -- makes the Debian package kavrin_VERSION_ARCH.deb in build-deb/: a Release build
# under /usr with Debian's hardening flags (dpkg-buildflags), stripped by CPack.
# Usage: tools/package.sh     (prints the path of the package on its last line)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/deps.sh"
need_packages "${build_packages[@]}" "${package_packages[@]}"
build=$top/build-deb
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake reads CXXFLAGS and LDFLAGS from the environment; it has no CPPFLAGS of its own.
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
# A fresh folder: the flags are taken only when a build folder is first configured.
rm -rf "$build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKAVRIN_TESTS=OFF -DKAVRIN_BENCH=OFF -DKAVRIN_SANITIZE=OFF -DKAVRIN_WERROR=OFF >/dev/null
cmake --build "$build" --target package >/dev/null
ls "$build"/kavrin_*.deb
