# tmux.sh -- sourced by the terminal tests: ends a test's tmux server and waits for the programs
# in its panes to end, so that no logger still writes into a folder the test then removes; and
# keeps the station settings of this machine's user and system out of the test.
# The station's settings folders are an empty one, removed with the test's folders.
no_settings=$(mktemp -d)
export XDG_CONFIG_HOME=$no_settings XDG_CONFIG_DIRS=$no_settings
# stop_tmux SOCKET
stop_tmux() {
  local pids pid
  pids=$(tmux -L "$1" list-panes -a -F '#{pane_pid}' 2>/dev/null || true)
  tmux -L "$1" kill-server 2>/dev/null || true
  for pid in $pids; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
}
# remove_dirs DIR... : a removal that fails is reported, but fails no test that passed.
remove_dirs() {
  rm -rf "$no_settings" "$@" 2>/dev/null || { sleep 0.5; rm -rf "$@"; } || echo "note: could not remove $*" >&2
}
