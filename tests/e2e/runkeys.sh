#!/usr/bin/env bash
# runkeys.sh -- the keys of a run as a terminal sends them, in the real kavrind in tmux: Alt-R
# and Ctrl-R switch RUN and S&P on row 24, Alt-K and Ctrl-K start typed CW on row 23, Enter and
# Esc end it. The keyer's port has nothing behind it: the keys work all the same.
# Usage: runkeys.sh KAVRIND SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
dir=$(mktemp -d)
sock=kavrin-runkeys-$$
export KAVRIN_DATA=$src/data
. "$(dirname "$0")/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; remove_dirs "$dir"; }
trap cleanup EXIT
port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

fail() { echo "FAIL: $*"; echo "--- screen:"; screen || true; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t k; }
row() { screen | sed -n "${1}p" | sed 's/ *$//'; }
keys() { tmux -L "$sock" send-keys -t k "$@"; }
text() { tmux -L "$sock" send-keys -t k -l "$1"; }
# Waits until row $1 ends with $2 (up to 5 s).
expect_end() {
  for _ in $(seq 50); do [[ "$(row "$1")" == *"$2" ]] && return 0; sleep 0.1; done
  fail "row $1 is '$(row "$1")', it does not end with '$2'"
}

tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 \
  "cd '$dir' && exec '$bin' --sound off --call DL0ABC --exchange B01 --set cw=cwdaemon:127.0.0.1:$port --set esm=on"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null
expect_end 24 " RUN 24 WPM NO DAEMON"

keys M-r
expect_end 24 " S&P 24 WPM NO DAEMON"
keys C-r
expect_end 24 " RUN 24 WPM NO DAEMON"

text dl1ab
keys M-k
expect_end 23 "CW:"
text "agx"
expect_end 23 "CW:AGX"
keys BSpace
text "n"
expect_end 23 "CW:AGN"
keys Enter
for _ in $(seq 50); do [[ "$(row 23)" != *"CW:"* ]] && break; sleep 0.1; done
[[ "$(row 23)" != *"CW:"* ]] || fail "Enter did not end typed CW"
keys C-k
expect_end 23 "CW:"
keys Escape
for _ in $(seq 50); do [[ "$(row 23)" != *"CW:"* ]] && break; sleep 0.1; done
[[ "$(row 23)" != *"CW:"* ]] || fail "Esc did not end typed CW"
# The call typed before stays on the entry line.
[[ "$(row 18)" == *"DL1AB"* ]] || fail "the call typed is gone: '$(row 18)'"
echo "runkeys: ok"
