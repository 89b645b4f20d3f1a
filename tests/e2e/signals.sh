#!/usr/bin/env bash
# signals.sh -- the real kavrind in a tmux terminal: ^C and ^\ while the help editor holds the
# terminal are the editor's, and the logger carries on afterwards; in the logger itself they
# are keys that do nothing.
# Usage: signals.sh KAVRIND SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
dir=$(mktemp -d)
sock=kavrin-e2e-sig-$$
export KAVRIN_DATA=$src/data
. "$(dirname "$0")/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; remove_dirs "$dir"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; screen || true; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t k; }
keys() { tmux -L "$sock" send-keys -t k "$@"; sleep 0.3; }
expect_screen() {
  for _ in $(seq 50); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  fail "the screen does not show: $1"
}
running() { [ -n "$(tmux -L "$sock" list-panes -t k -F '#{pane_dead}' 2>/dev/null | grep 0)" ]; }

# An editor that shows a line and waits, as one does while the help text is read.
printf '#!/bin/sh\necho "EDITOR WAITING"\nsleep 2\n' > "$dir/editor.sh"
chmod +x "$dir/editor.sh"
tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 \
  "cd '$dir' && VISUAL='$dir/editor.sh' exec '$bin' --sound off"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null
expect_screen "«(ESC)» QUIT/BREAK"

keys C-c; keys C-'\'
running || fail "^C or ^\\ ended the logger"

for k in C-c C-'\'; do
  keys M-h
  expect_screen "EDITOR WAITING"
  keys "$k"
  expect_screen "«(ESC)» QUIT/BREAK"
  running || fail "$k in the help editor ended the logger"
done

keys Escape
for _ in $(seq 50); do running || break; sleep 0.1; done
running && fail "kavrind did not end on Esc"
# The exit status, once tmux has collected it (under load it may leave the process unreaped).
status=
for _ in $(seq 20); do
  status=$(tmux -L "$sock" list-panes -t k -F '#{pane_dead_status}' 2>/dev/null || true)
  [ -n "$status" ] && break
  sleep 0.1
done
[ -z "$status" ] || [ "$status" = 0 ] || fail "exit status $status"
echo "e2e signals: ok"
