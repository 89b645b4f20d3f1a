# deps.sh -- installs the Debian packages a step needs (sourced by run.sh and test.sh).
# As root they are installed with apt-get; otherwise the exact command is printed.
need_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
  else
    echo "Missing Debian packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

build_packages=(g++ cmake ninja-build pkg-config libncurses-dev libasound2-dev libxxhash-dev libnova-dev)
# The Debian package: dpkg-shlibdeps and dpkg-buildflags (dpkg-dev), file (CPack runs it), and
# its check (lintian). CPack writes the archive with root as owner itself: no fakeroot.
package_packages=(dpkg-dev file lintian)
test_packages=(ncurses-bin googletest libgtest-dev libbenchmark-dev tmux strace hamradio-files cwdaemon libhamlib-utils python3
               chromium libxml2-utils groff-base "${package_packages[@]}")
# Node.js may come from elsewhere than Debian; Debian's packages only when there is none.
command -v npm >/dev/null 2>&1 || test_packages+=(nodejs npm)
