#!/usr/bin/env bash
# crash-sweep.sh -- kills the real kavrind at each file system call of a commit, a delete, an
# edit, F4 and F1 (strace delivers SIGKILL on entering the n-th call), starts it again and
# checks that no QSO the screen showed as stored is lost and that `kavrind check` passes
# after the restart, whose start-up check repairs what the kill left.
#
# Usage: tools/crash-sweep.sh [--sample] [--jobs N] KAVRIND [OPERATION...]
#   OPERATION  commit, delete, edit, f4, f1 (default: all five)
#   --sample   only the first, a middle and the last call of each kind (the quick run of the
#              test suite); the full sweep takes some minutes
#   --jobs N   kill points run at once (default 4)
# The calls are those that open, write records, flush, rename or remove files: openat,
# pwrite64, fsync, fdatasync, rename, unlink, mkdir, rmdir. write is left out: the terminal's
# writes differ from run to run, and a kill within the write of a whole file equals the kill
# at its fsync (the scratch copy is never renamed).
# With rigctld (libhamlib-utils) installed the logger reads hamlib's dummy rig, started here
# on a free loopback port: each QSO of the seed gets a frequency of its own in 160frq.txt, and
# after each kill every QSO's frequency must be its own or none, never another's.
set -euo pipefail

syscalls=(openat pwrite64 fsync fdatasync rename unlink mkdir rmdir)
sample=0
jobs=4
while [ $# -gt 0 ]; do
  case "$1" in
  --sample) sample=1; shift ;;
  --jobs) jobs=$2; shift 2 ;;
  *) break ;;
  esac
done

here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
export KAVRIN_DATA=${KAVRIN_DATA:-$src/data}
export TZ=UTC LC_ALL=C.UTF-8

tm() { tmux -L "$sock" "$@"; }
screen_of() { tm capture-pane -p -t k 2>/dev/null; }
pane_dead() { [ "$(tm list-panes -t k -F '#{pane_dead}' 2>/dev/null)" = 1 ]; }
# Starts a command in a fresh 80x25 tmux pane that stays when the command ends.
start_pane() {
  local dir=$1
  shift
  local cmd
  printf -v cmd '%q ' "$@"
  local try
  for try in 1 2 3; do
    tm -f /dev/null new-session -d -s k -x 80 -y 25 "cd '$dir' && exec $cmd" && break
    sleep 0.5
  done
  tm set-option -t k remain-on-exit on >/dev/null
}
stop_pane() { tm kill-server 2>/dev/null || true; }
wait_screen() { # text, tenths of a second
  for _ in $(seq "${2:-80}"); do screen_of | grep -qF -- "$1" && return 0; pane_dead && return 1; sleep 0.1; done
  return 1
}
wait_dead() {
  for _ in $(seq "${1:-80}"); do pane_dead && return 0; sleep 0.1; done
  return 1
}
keys() { tm send-keys -t k "$@" 2>/dev/null || true; }
text() { tm send-keys -t k -l "$1" 2>/dev/null || true; }

# The keys of each operation; each ends where the screen says it is done.
op_keys() {
  case "$1" in
  commit) text g4abc; keys Enter; keys Enter; keys Enter; text k01; keys Enter ;;
  delete) keys F2; keys F2; text dl1abc; keys Enter; wait_screen "DELETE QSO ... NO." 30 || true; keys Enter ;;
  edit)
    keys F2; text dl1abc; keys Enter; wait_screen "EDIT QSO ... NO." 30 || true
    for _ in 1 2 3 4 5; do keys Enter; done
    text c05; keys Enter; keys Enter ;;
  f4) keys F4 ;;
  f1) keys F1; text y ;;
  esac
}
op_done() {
  case "$1" in
  commit) echo "G4ABC       │" ;;
  delete) echo "O.K. QSO DELETED" ;;
  edit) echo "O.K. QSO/CONTEST CORRECTED" ;;
  f4) echo "BASE.TXT/160SORT.TXT  O.K." ;;
  f1) echo "O.K. READY" ;;
  esac
}

# The rig: hamlib's dummy rig in rigctld on a free loopback port, or none.
rig_pid=""
rig_args=()
start_rig() {
  command -v rigctld >/dev/null 2>&1 && command -v rigctl >/dev/null 2>&1 || return 0
  rig_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rigctld -m 1 -T 127.0.0.1 -t "$rig_port" >/dev/null 2>&1 &
  rig_pid=$!
  local _
  for _ in $(seq 50); do rigctl -m 2 -r "127.0.0.1:$rig_port" f >/dev/null 2>&1 && break; sleep 0.1; done
  rig_args=(--set "rig=rigctld:127.0.0.1:$rig_port")
}
stop_rig() { [ -z "$rig_pid" ] || kill "$rig_pid" 2>/dev/null || true; }
tune() { [ -z "$rig_pid" ] || rigctl -m 2 -r "127.0.0.1:$rig_port" F "$1" >/dev/null 2>&1 || true; }
# "CALL HZ" for each record of 160frq.txt.
frequencies_of() {
  [ -f "$1" ] || return 0
  tr -d '\r' <"$1" | awk '{ c = substr($0, 1, 11); sub(/ +$/, "", c); h = substr($0, 28, 11); gsub(/ /, "", h); print c, h }'
}
commit_hz=1844000 # the rig's frequency while the sweep commits

calls_of() { # the calls of a file of 71-byte records, one a line
  [ -f "$1" ] || return 0
  tr -d '\r' <"$1" | cut -c2-12 | sed 's/ *$//' | grep -v '^$' || true
}
# The calls in the recent-QSO window (rows 4-13) of a captured screen.
window_calls() { sed -n '4,13p' "$1" | sed -E 's/^║ ?//; s/ *│.*//' | grep -E '^[A-Z0-9/]+$' || true; }

# The seed contest: four QSOs typed on the entry line (DL1ABC carries both marks, DL2ZZ is the
# next DL QSO with B01), so that every operation changes marks and lists.
make_seed() {
  local dir=$1
  mkdir -p "$dir"
  cp "$src/data/farbe.set" "$dir/" # readable colours: the screen is read back as text
  sock=kavrin-seed-$$
  start_pane "$dir" "$bin" --sound off --call DL0ABC "${rig_args[@]}"
  wait_screen "OFFSET UTC" || { echo "seed: kavrind did not start"; screen_of; exit 1; }
  local q
  for q in "dl1abc b01 1831000" "ok1xyz - 1832500" "dl2zz b01 1833250" "f5ab b01 1834000"; do
    set -- $q
    tune "$3"
    # The QSO takes the frequency the logger last read: once row 2 shows it, it is the new one.
    [ -z "$rig_pid" ] || wait_screen "RIG $(awk -v hz="$3" 'BEGIN { printf "%.2f", hz / 1000 }')" ||
      { echo "seed: the logger did not read the rig at $3 Hz"; screen_of; exit 1; }
    text "$1"; keys Enter; keys Enter; keys Enter
    [ "$2" = - ] && set -- "$1" "" "$3"
    [ -n "${2:-}" ] && text "$2"
    keys Enter
    # Stored before the rig moves on for the next one.
    wait_screen "$(printf '%-12s│' "$(tr '[:lower:]' '[:upper:]' <<<"$1")")" ||
      { echo "seed: $1 was not stored"; screen_of; exit 1; }
  done
  keys Escape
  wait_dead || true
  stop_pane
  rm -rf "$dir/backup"
  "$bin" --dir "$dir" check >/dev/null || { echo "seed: check fails"; exit 1; }
  if [ -n "$rig_pid" ] && [ "$(frequencies_of "$dir/160frq.txt" | wc -l)" != 4 ]; then
    echo "seed: the QSOs have no frequencies"; frequencies_of "$dir/160frq.txt"; exit 1
  fi
  tune $commit_hz
}

# Counts each call of the set from the start to the end of an operation: one run under strace
# that counts before the keys and after the screen says done.
count_calls() {
  local op=$1 dir=$2 out=$3
  sock=kavrin-count-$$-$op
  local trace=$dir.trace
  cp -a "$seed" "$dir"
  start_pane "$dir" strace -f -o "$trace" -e "trace=$(IFS=,; echo "${syscalls[*]}")" "$bin" --sound off --call DL0ABC "${rig_args[@]}"
  wait_screen "OFFSET UTC" || { echo "$op: kavrind did not start under strace"; exit 1; }
  sleep 0.5
  cp "$trace" "$trace.before"
  op_keys "$op"
  wait_screen "$(op_done "$op")" || { echo "$op: the operation did not finish"; screen_of; exit 1; }
  # Done on the screen is not the end: tones and the backup after F4 follow. Wait until the
  # trace stands still for a second.
  local lines=-1
  while [ "$lines" != "$(wc -l <"$trace")" ]; do
    lines=$(wc -l <"$trace")
    sleep 1
  done
  cp "$trace" "$trace.after"
  keys Escape
  wait_dead || true
  stop_pane
  local s
  : >"$out"
  for s in "${syscalls[@]}"; do
    local b a
    b=$(grep -cE "^[0-9]+ +$s\(" "$trace.before" || true)
    a=$(grep -cE "^[0-9]+ +$s\(" "$trace.after" || true)
    if [ "$a" -gt "$b" ]; then echo "$s $b $a" >>"$out"; fi
  done
  rm -rf "$dir" "$trace" "$trace.before" "$trace.after"
}

# One kill point: op, syscall, n. Prints one result line.
run_point() {
  local op=$1 s=$2 n=$3
  local dir
  dir=$(mktemp -d "$work/point-XXXXXX")
  sock=kavrin-kill-$$-$op-$s-$n
  cp -a "$seed/." "$dir/"
  start_pane "$dir" strace -f -o /dev/null -e "trace=$s" -e "inject=$s:signal=KILL:when=$n" "$bin" --sound off --call DL0ABC "${rig_args[@]}"
  if ! wait_screen "OFFSET UTC" 80; then
    echo "FAIL $op $s#$n: killed before the operation began"
    stop_pane
    return
  fi
  op_keys "$op"
  local reached=1
  wait_dead 50 || reached=0
  screen_of >"$dir.killed"
  stop_pane
  # The start after the kill, on a server of its own.
  sock=$sock-again
  start_pane "$dir" "$bin" --sound off --call DL0ABC "${rig_args[@]}"
  local notice=""
  if wait_screen "OFFSET UTC" 80; then
    sleep 0.3
    notice=$(screen_of | sed -n '25p' | sed 's/ *$//')
    keys Escape
    wait_dead 30 || true
  else
    echo "FAIL $op $s#$n: kavrind does not start after the kill"
    screen_of | sed 's/^/    /'
    stop_pane
    return
  fi
  stop_pane
  local problems=()
  local check
  if ! check=$("$bin" --dir "$dir" check 2>&1); then problems+=("check fails: $(echo "$check" | head -3 | tr '\n' ';')"); fi
  local after seedcalls shown archived
  after=$(calls_of "$dir/160.txt" | sort)
  seedcalls=$(calls_of "$seed/160.txt" | sort)
  archived=$(calls_of "$dir/kavrin.log" | sort -u)
  shown=$(window_calls "$dir.killed" | sort -u)
  local allowed_missing=""
  case "$op" in
  delete) allowed_missing="DL1ABC" ;;
  f1) allowed_missing=$archived ;;
  esac
  local c
  for c in $shown; do
    grep -qx "$c" <<<"$after" || grep -qx "$c" <<<"$allowed_missing" ||
      problems+=("$c was shown as stored and is not in 160.txt")
  done
  for c in $seedcalls; do
    grep -qx "$c" <<<"$after" || grep -qx "$c" <<<"$allowed_missing" || problems+=("$c of the log is lost")
  done
  for c in $after; do
    grep -qx "$c" <<<"$seedcalls" && continue
    [ "$op" = commit ] && [ "$c" = G4ABC ] && continue
    problems+=("$c is in 160.txt but was never logged")
  done
  [ "$(sort <<<"$after" | uniq -d)" = "" ] || problems+=("a call stands twice in 160.txt")
  # Each QSO keeps its own frequency, or (the one being committed) has none; never another's.
  if [ -n "$rig_pid" ]; then
    local want have
    for c in $after; do
      want=$(frequencies_of "$seed/160frq.txt" | awk -v c="$c" '$1 == c { print $2 }')
      [ "$c" = G4ABC ] && want=$commit_hz
      have=$(frequencies_of "$dir/160frq.txt" | awk -v c="$c" '$1 == c { print $2 }')
      if [ "$have" != "$want" ] && { [ "$c" != G4ABC ] || [ -n "$have" ]; }; then
        problems+=("$c has the frequency '${have}', not its own $want")
      fi
    done
  fi
  local where="$op $s#$n"
  [ $reached = 1 ] || where="$where (not reached: the operation ended)"
  if [ ${#problems[@]} -eq 0 ]; then
    echo "ok   $where${notice:+ | $notice}"
  else
    echo "FAIL $where: ${problems[*]}${notice:+ | $notice}"
  fi
  rm -rf "$dir" "$dir.killed"
}

if [ "${1:-}" = "" ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
bin=$(realpath "$1")
shift

if [ -n "${KAVRIN_SWEEP_POINT:-}" ]; then # a worker of the parallel run
  work=$KAVRIN_SWEEP_WORK
  seed=$work/seed
  rig_pid=$KAVRIN_SWEEP_RIG_PID
  rig_port=$KAVRIN_SWEEP_RIG_PORT
  [ -z "$rig_pid" ] || rig_args=(--set "rig=rigctld:127.0.0.1:$rig_port")
  run_point "$@" || echo "FAIL $*: the sweep itself failed at this point"
  exit 0
fi

ops=("$@")
[ ${#ops[@]} -gt 0 ] || ops=(commit delete edit f4 f1)
work=$(mktemp -d)
trap 'stop_rig; rm -rf "$work"' EXIT
# No station settings of this machine's user or system change what the sweep sees.
mkdir "$work/no-settings"
export XDG_CONFIG_HOME=$work/no-settings XDG_CONFIG_DIRS=$work/no-settings
start_rig
export KAVRIN_SWEEP_RIG_PID=$rig_pid KAVRIN_SWEEP_RIG_PORT=${rig_port:-}
seed=$work/seed
make_seed "$seed"

points=$work/points
: >"$points"
for op in "${ops[@]}"; do
  count_calls "$op" "$work/count-$op" "$work/calls-$op"
  while read -r s b a; do
    if [ $sample = 1 ]; then
      printf '%s %s %s\n' "$op" "$s" $((b + 1)) "$op" "$s" $(((b + a + 1) / 2)) "$op" "$s" "$a" | sort -u -k3n >>"$points"
    else
      for n in $(seq $((b + 1)) "$a"); do echo "$op $s $n" >>"$points"; done
    fi
  done <"$work/calls-$op"
  echo "$op: $(awk '{printf "%s %d  ", $1, $3 - $2}' "$work/calls-$op")"
done
sort -u "$points" -o "$points"
echo "kill points: $(wc -l <"$points")"

export KAVRIN_SWEEP_POINT=1 KAVRIN_SWEEP_WORK=$work
results=$work/results
xargs -P "$jobs" -L 1 bash "$0" "$bin" <"$points" | tee "$results"
total=$(wc -l <"$results")
failed=$(grep -c '^FAIL' "$results" || true)
repaired=$(grep -c '| Repaired' "$results" || true)
echo "crash sweep: $total kill points, $repaired repaired at the restart, $failed failed"
[ "$failed" = 0 ]
