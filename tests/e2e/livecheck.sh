#!/usr/bin/env bash
# livecheck.sh -- the real kavrind in tmux with a small MASTER.SCP: a call typed letter by
# letter, rows 24 (worked before) and 25 (super check partial) read with capture-pane.
# Usage: livecheck.sh KAVRIND SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
dir=$(mktemp -d)
sock=kavrin-live-$$
export KAVRIN_DATA=$src/data
. "$(dirname "$0")/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; remove_dirs "$dir"; }
trap cleanup EXIT
cp "$src/tests/fixtures/scp/MASTER.SCP" "$dir/"

fail() { echo "FAIL: $*"; echo "--- screen:"; screen || true; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t k; }
row() { screen | sed -n "${1}p" | sed 's/ *$//'; }
keys() { tmux -L "$sock" send-keys -t k "$@"; sleep 0.2; }
text() { tmux -L "$sock" send-keys -t k -l "$1"; sleep 0.2; }
# Waits until row $1 is exactly $2 (up to 5 s).
expect_row() {
  for _ in $(seq 50); do [ "$(row "$1")" = "$2" ] && return 0; sleep 0.1; done
  fail "row $1 is '$(row "$1")', not '$2'"
}

tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 "cd '$dir' && exec '$bin' --sound off --set greyline=off"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null
for _ in $(seq 50); do screen | grep -qF "OFFSET UTC: - 1" && break; sleep 0.1; done

# Letter by letter: the list starts at the third character and narrows.
text d; text l
expect_row 25 ""
text 1
expect_row 25 "DL1ABC DL1ABD"
text a; text b; text c
expect_row 25 "DL1ABC"
expect_row 24 ""

# Logged with county B01; the rows are blank again for the next call.
keys Enter; keys Enter; keys Enter; text b01; keys Enter
expect_row 24 ""
expect_row 25 ""

# The same station again: row 24 shows the earlier QSO.
for c in d l 1 a b c; do text $c; done
row 24 | grep -q "^ DUPE  [0-9.]* [0-9:]*  DL1ABC       599 599  B01$" || fail "row 24 is '$(row 24)'"
expect_row 25 "DL1ABC"

# Another station: no dupe; then a call nobody holds, with the calls one character away.
keys BSpace
expect_row 24 ""
expect_row 25 "DL1ABC DL1ABD"
text z
expect_row 25 "~DL1ABC ~DL1ABD"

for _ in 1 2 3 4 5 6; do keys BSpace; done
keys Escape
echo "e2e livecheck: ok"
