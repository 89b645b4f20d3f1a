#!/usr/bin/env bash
# output.sh -- the real kavrind in tmux twice side by side: once sending the changed cells
# itself, once through curses (KAVRIN_TERMINAL_OUTPUT=curses). After each step both panes must
# show the same cells, colours and attributes, for terminal types with and without UTF-8.
# Usage: output.sh KAVRIND SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
here=$(dirname "$0")
work=$(mktemp -d)
sock=kavrin-output-$$
export KAVRIN_DATA=$src/data
. "$here/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; remove_dirs "$work"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }
# both COMMAND ARG...: a tmux command for each pane.
both() {
  local command=$1
  shift
  for s in direct curses; do tmux -L "$sock" "$command" -t "$s" "$@"; done
}
# Both panes after a step, once each has stood still for 0.3 s: the same cells (up to 10 s, for
# a loaded machine).
compare() {
  local diff="" same=0
  for _ in $(seq 100); do
    sleep 0.1
    for s in direct curses; do
      tmux -L "$sock" capture-pane -e -p -t "$s" > "$work/$s.new" 2>/dev/null ||
        fail "TERM=$term LANG=$lang, after $1: the $s pane has ended"
      if cmp -s "$work/$s.new" "$work/$s.cap" 2>/dev/null; then :; else same=0; fi
      mv "$work/$s.new" "$work/$s.cap"
    done
    same=$((same + 1))
    [ "$same" -ge 3 ] || continue
    diff=$(python3 "$here/lib/cells.py" "$work/direct.cap" "$work/curses.cap") && return 0
  done
  fail "TERM=$term LANG=$lang, after $1: $diff"
}

for case in "xterm-256color C.UTF-8" "xterm-256color C" "screen C" "vt100 C.UTF-8"; do
  read -r term lang <<< "$case"
  stop_tmux "$sock"
  for s in direct curses; do
    rm -rf "${work:?}/$s" && mkdir -p "$work/$s"
    output=direct
    [ "$s" = curses ] && output=curses
    tmux -L "$sock" -f /dev/null new-session -d -s "$s" -x 80 -y 25 \
      "cd '$work/$s' && exec env TERM=$term LANG=$lang LC_ALL=$lang VISUAL=true KAVRIN_TERMINAL_OUTPUT=$output '$bin' --sound off --set greyline=off"
  done
  for s in direct curses; do
    for _ in $(seq 50); do tmux -L "$sock" capture-pane -p -t "$s" | grep -qF "IARU-REGION-I" && break; sleep 0.1; done
  done
  compare "the start"
  both send-keys -l DL1ABC; compare "a call typed"
  both send-keys Enter; compare "Enter"
  both send-keys Enter Enter; compare "the reports"
  both send-keys -l B01; both send-keys Enter; compare "the QSO stored"
  both send-keys F7; compare "F7"
  both send-keys M-h; compare "the help's editor and back"
  both resize-window -x 60 -y 20; compare "a terminal too small"
  both resize-window -x 100 -y 30; compare "a terminal larger than the screen"
  both send-keys -l OK1; compare "a call begun"
done
echo "e2e output: ok"
