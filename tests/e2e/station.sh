#!/usr/bin/env bash
# station.sh -- row 2 of the real kavrind in a tmux terminal: the rig read from hamlib's dummy
# rig in rigctld (started here on a free loopback port, stopped by its process id) and the
# operator's rate and the time left after a few QSOs; the frequencies in 160frq.txt.
# Usage: station.sh KAVRIND SOURCE_DIR
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
command -v rigctld >/dev/null 2>&1 || { echo "station skipped: no rigctld (libhamlib-utils)"; exit 77; }
dir=$(mktemp -d)
sock=kavrin-station-$$
export KAVRIN_DATA=$src/data TZ=UTC
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
rigctld -m 1 -T 127.0.0.1 -t "$port" >/dev/null 2>&1 &
rig=$!
. "$(dirname "$0")/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; kill "$rig" 2>/dev/null || true; remove_dirs "$dir"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; screen || true; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t k; }
keys() { tmux -L "$sock" send-keys -t k "$@"; sleep 0.3; }
text() { tmux -L "$sock" send-keys -t k -l "$1"; sleep 0.2; }
expect_screen() {
  for _ in $(seq 50); do screen | grep -qF -- "$1" && return 0; sleep 0.1; done
  fail "the screen does not show: $1"
}
# The dummy rig to 1832.5 kHz CW, by its own protocol.
rig_command() {
  python3 - "$port" "$1" <<'PY'
import socket, sys, time
for _ in range(50):
    try:
        s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=2)
        break
    except OSError:
        time.sleep(0.1)
s.sendall((sys.argv[2] + "\n").encode())
print(s.recv(100).decode().strip())
PY
}
[ "$(rig_command 'F 1832500')" = "RPRT 0" ] || fail "rigctld does not take the frequency"
[ "$(rig_command 'M CW 500')" = "RPRT 0" ] || fail "rigctld does not take the mode"

cp "$src/data/farbe.set" "$dir/"
tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 \
  "cd '$dir' && exec env LC_ALL=C.UTF-8 '$bin' --sound off --set rig=rigctld:127.0.0.1:$port"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null
expect_screen "RIG 1832.50 CW"
expect_screen "1832  CW"
row2=$(screen | sed -n 2p)
[ "${row2:15:14}" = "RIG 1832.50 CW" ] || fail "the rig is not at column 16 of row 2: '$row2'"

for q in dl1abc ok1xyz g4abc; do
  text $q; keys Enter; keys Enter; keys Enter; keys Enter
done
expect_screen "G4ABC       │"
# The real clock's minute may turn after the last QSO: 0' or 1' since it.
# A single operator by default: the time left between the rig and the rate's short form.
expect_screen "R    /h H    3 L    "
row2=$(screen | sed -n 2p)
case "${row2:46:23}" in
" R    /h H    3 L    0'" | " R    /h H    3 L    1'") ;;
*) fail "the rate does not end at column 69: '$row2'" ;;
esac
case "${row2:35:10}" in
"LEFT 14:00" | "LEFT 13:59") ;;
*) fail "the time left is not in columns 36-45: '$row2'" ;;
esac
for _ in $(seq 50); do [ "$(stat -c %s "$dir/160frq.txt" 2>/dev/null)" = 120 ] && break; sleep 0.1; done
[ "$(tr -d '\r' <"$dir/160frq.txt" | cut -c1-6,28-38 | tr -s ' ')" = "$(printf 'DL1ABC 1832500\nOK1XYZ 1832500\nG4ABC 1832500')" ] ||
  fail "160frq.txt holds: $(cat "$dir/160frq.txt")"
keys Escape
echo "e2e station: ok"
