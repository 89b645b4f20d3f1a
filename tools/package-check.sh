#!/usr/bin/env bash
# package-check.sh -- checks a Debian package made by tools/package.sh: lintian finds no error
# and no warning, the package holds exactly the files it should with its fields, and the
# unpacked program (dpkg-deb -x into a scratch root) runs on its own unpacked data: --version,
# the logger in tmux in a new contest directory, check, and prefixes against its own table.
# Usage: tools/package-check.sh DEB
set -euo pipefail
deb=$(realpath "$1")
. "$(dirname "$0")/deps.sh"
need_packages lintian tmux
root=$(mktemp -d)
sock=kavrin-package-$$
. "$(dirname "$0")/../tests/e2e/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; remove_dirs "$root"; }
trap cleanup EXIT
fail() { echo "package-check: FAIL: $*" >&2; exit 1; }

# lintian: the info tags left are named in packaging/package.cmake.
lintian --display-info --fail-on error,warning "$deb" || fail "lintian reports an error or a warning"

want="./usr/bin/kavrind
./usr/share/doc/kavrin/changelog.gz
./usr/share/doc/kavrin/copyright
./usr/share/kavrin/PRFX.TXT
./usr/share/kavrin/farbe.set
./usr/share/kavrin/kavrind.hlp
./usr/share/man/man1/kavrind.1.gz"
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
[ "$got" = "$want" ] || fail "the package holds: $got"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Section)" = hamradio ] || fail "Section: $(field Section)"
[ "$(field Recommends)" = "cwdaemon, libhamlib-utils, hamradio-files" ] || fail "Recommends: $(field Recommends)"
[ "$(field Suggests)" = libhamlib-utils ] || fail "Suggests: $(field Suggests)"
for dep in sensible-utils libc6 libncursesw6 libxxhash0; do
  field Depends | grep -qE "(^|, )$dep( |,|$)" || fail "Depends lacks $dep: $(field Depends)"
done

dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin/kavrind
data=$root/usr/share/kavrin
version=$(field Version)
zcat "$data/../doc/kavrin/changelog.gz" | head -1 | grep -qF "kavrin ($version) " ||
  fail "the changelog does not begin with version $version"
unset KAVRIN_DATA
out=$("$bin" --version)
[ "$out" = "kavrind $version
supplied prefix table: $data/PRFX.TXT, made from cty.dat version 20230502" ] || fail "kavrind --version says: $out"

# The logger in a new contest directory, on the unpacked prefix table, help text and colours.
dir=$root/contests/new
printf '#!/bin/sh\necho "$@" >> %s/editor-calls\n' "$root" > "$root/editor"
chmod +x "$root/editor"
screen() { tmux -L "$sock" capture-pane -p -t k; }
expect_screen() {
  for _ in $(seq 50); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  screen >&2
  fail "the unpacked logger does not show: $1"
}
tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 \
  "exec env LC_ALL=C.UTF-8 VISUAL='$root/editor' '$bin' --dir '$dir' --sound off"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null
expect_screen "OFFSET UTC:"
[ -d "$dir" ] || fail "the new contest directory was not made"
cmp -s "$dir/farbe.set" "$data/farbe.set" || fail "farbe.set is not the supplied one"
tmux -L "$sock" send-keys -t k M-h
for _ in $(seq 50); do [ -s "$root/editor-calls" ] && break; sleep 0.1; done
# The editor gets the directory's help text, a copy of the supplied one.
[ "$(cat "$root/editor-calls" 2>/dev/null)" = "$dir/kavrind.hlp" ] ||
  fail "the help text shown is $(cat "$root/editor-calls" 2>/dev/null)"
cmp -s "$dir/kavrind.hlp" "$data/kavrind.hlp" || fail "kavrind.hlp is not the supplied one"
expect_screen "OFFSET UTC:"
tmux -L "$sock" send-keys -t k -l dl1abc
tmux -L "$sock" send-keys -t k Enter
expect_screen "*NEW DXCCWAE*"
expect_screen "Fed. Rep. of Germany"
tmux -L "$sock" send-keys -t k Escape
sleep 0.3
tmux -L "$sock" send-keys -t k Escape
for _ in $(seq 50); do [ "$(tmux -L "$sock" display -p -t k '#{pane_dead}')" = 1 ] && break; sleep 0.1; done
[ "$(tmux -L "$sock" display -p -t k '#{pane_dead}')" = 1 ] || fail "the unpacked logger did not end on Esc"
"$bin" --dir "$dir" check >/dev/null || fail "kavrind check fails in the new directory"

# The unpacked generator makes the unpacked table again from the country file it came from.
if [ -f /usr/share/hamradio-files/cty.dat ]; then
  "$bin" --dir "$dir" prefixes -o "$root/PRFX.TXT" /usr/share/hamradio-files/cty.dat \
    /usr/share/hamradio-files/MASTER.SCP >/dev/null
  cmp -s "$root/PRFX.TXT" "$data/PRFX.TXT" || fail "kavrind prefixes does not make the supplied table again"
fi
echo "package-check: $(basename "$deb") ok"
