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
# Keys go out at once (the logger takes them in order); a typed character waits for the call
# field's echo of it, the call so far before the block cursor, and the rows are waited for.
keys() { tmux -L "$sock" send-keys -t k "$@"; }
call=""
typed() {
  call+=$(tr '[:lower:]' '[:upper:]' <<<"$1")
  tmux -L "$sock" send-keys -t k -l "$1"
  expect_call
}
rubbed() { # Backspace $1 times
  local i
  for ((i = 0; i < $1; i++)); do keys BSpace; call=${call%?}; done
  expect_call
}
expect_call() {
  for _ in $(seq 100); do row 18 | grep -qE "^[^ ]+ $call[^ A-Z0-9/]" && return 0; sleep 0.05; done
  fail "the call field does not show '$call'"
}
# Waits until row $1 is exactly $2, or matches the pattern $3 (up to 5 s).
expect_row() {
  for _ in $(seq 100); do [ "$(row "$1")" = "$2" ] && return 0; sleep 0.05; done
  fail "row $1 is '$(row "$1")', not '$2'"
}
expect_row_like() {
  for _ in $(seq 100); do row "$1" | grep -qE "$2" && return 0; sleep 0.05; done
  fail "row $1 is '$(row "$1")'"
}

tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 "cd '$dir' && exec '$bin' --sound off --set greyline=off"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null
for _ in $(seq 100); do screen | grep -qF "OFFSET UTC:" && break; sleep 0.05; done

# Letter by letter: the list starts at the third character and narrows.
typed d; typed l
expect_row 25 ""
typed 1
expect_row 25 "DL1ABC DL1ABD"
typed a; typed b; typed c
expect_row 25 "DL1ABC"
expect_row 24 ""

# Logged with county B01; the rows are blank again for the next call.
keys Enter Enter Enter
tmux -L "$sock" send-keys -t k -l b01
keys Enter
call=""
expect_call
expect_row 24 ""
expect_row 25 ""

# The same station again: row 24 shows the earlier QSO.
for c in d l 1 a b c; do typed $c; done
expect_row_like 24 "^ DUPE  [0-9.]* [0-9:]*  DL1ABC       599 599  B01$"
expect_row 25 "DL1ABC"

# Another station: no dupe; then a call nobody holds, with the calls one character away.
rubbed 1
expect_row 24 ""
expect_row 25 "DL1ABC DL1ABD"
typed z
expect_row 25 "~DL1ABC ~DL1ABD"

rubbed 6
keys Escape
echo "e2e livecheck: ok"
