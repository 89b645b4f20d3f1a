#!/usr/bin/env bash
# session.sh -- runs the real kavrind in a tmux terminal: types keys with send-keys, reads the
# screen with capture-pane and checks the files it leaves.
# Usage: session.sh KAVRIND SOURCE_DIR   (the host's time zone is TZ, or the system's)
set -euo pipefail
bin=$(realpath "$1")
src=$(realpath "$2")
base=$(mktemp -d)
dir=$base/contests/iaru160 # not there yet: the logger makes it
tools=$(mktemp -d) # the stand-in editor, and what it and the terminal saw
sock=kavrin-e2e-$$
export KAVRIN_DATA=$src/data
. "$(dirname "$0")/lib/tmux.sh"
cleanup() { stop_tmux "$sock"; remove_dirs "$base" "$tools"; }
trap cleanup EXIT

fail() { echo "FAIL: $*"; echo "--- screen:"; screen || true; exit 1; }
screen() { tmux -L "$sock" capture-pane -p -t k; }
# Keys go out at once: the logger takes keys typed ahead in their order, and each step waits
# for what it checks. Text typed into a field waits for its echo (in capitals, before the
# block cursor); an answer to a question waits for what the answer does.
keys() { tmux -L "$sock" send-keys -t k "$@"; }
answer() { tmux -L "$sock" send-keys -t k -l "$1"; }
typed() {
  tmux -L "$sock" send-keys -t k -l "$1"
  expect_screen "$(tr '[:lower:]' '[:upper:]' <<<"$1")█"
}
# Waits until the screen shows a text (up to 5 s).
expect_screen() {
  for _ in $(seq 100); do screen | grep -qF -- "$1" && return 0; sleep 0.05; done
  fail "the screen does not show: $1"
}
bytes() { od -An -tx1 "$dir/$1" 2>/dev/null | tr -s ' \n' ' ' | sed 's/^ //; s/ $//'; }
# Wait until a file holds these bytes, in hex or as text (up to 5 s): the keys before it may
# still be on their way.
expect_bytes() {
  for _ in $(seq 50); do [ "$(bytes "$1")" = "$2" ] && return 0; sleep 0.1; done
  fail "$3: $1 holds $(bytes "$1")"
}
expect_text() {
  for _ in $(seq 50); do [ "$(cat "$dir/$1" 2>/dev/null)" = "$2" ] && return 0; sleep 0.1; done
  fail "$3: $1 holds '$(cat "$dir/$1" 2>/dev/null)'"
}
# The UTC offset row 22 shows at start: the host's own offset from UTC in whole hours, with
# the sign turned round (a clock on CET is moved one hour back: "- 1"); $1 more presses of F5.
offset_text() {
  local z h
  z=$(date +%z)
  h=$((10#${z:1:2}))
  [ "${z:0:1}" = "+" ] && h=$((-h))
  h=$((h - ${1:-0}))
  while ((h < -11)); do h=$((h + 24)); done
  while ((h > 12)); do h=$((h - 24)); done
  if ((h == 0)); then echo "± 0"; elif ((h > 0)); then printf '+%2d\n' "$h"; else printf -- '-%2d\n' $((-h)); fi
}
# The entry line shows the host's UTC (the minute may turn while the screen is read).
expect_utc() {
  local before shown after line
  for _ in $(seq 50); do
    before=$(date -u +%H:%M)
    line=$(screen | sed -n 18p)
    after=$(date -u +%H:%M)
    shown=$(grep -o '[0-9][0-9]:[0-9][0-9]' <<<"$line" || true)
    [ -n "$shown" ] && break
    sleep 0.1
  done
  [ "$shown" = "$before" ] || [ "$shown" = "$after" ] || fail "the entry line shows '$shown', UTC is $before"
  grep -qF -- "$(date -u +%d.%m.%y)" <<<"$line" || [ "$before" != "$after" ] || fail "the entry line shows not the UTC date"
}
running() { tmux -L "$sock" has-session -t k 2>/dev/null && [ -n "$(tmux -L "$sock" list-panes -t k -F '#{pane_dead}' | grep 0)" ]; }

# The help editor: a script that notes the file it was given.
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s/editor-calls"\n' "$tools" > "$tools/editor"
chmod +x "$tools/editor"

zone=""
[ -n "${TZ:-}" ] && zone="TZ='$TZ' "
tmux -L "$sock" -f /dev/null new-session -d -s k -x 80 -y 25 \
  "cd '$base' && exec env ${zone}LC_ALL=C.UTF-8 VISUAL='$tools/editor' '$bin' --dir contests/iaru160 --sound off --set rate=off --set operating-limit=off --set greyline=off"
tmux -L "$sock" set-option -t k remain-on-exit on >/dev/null

# Start-up in a new directory: the whole screen, the supplied colours, the files created empty.
expect_screen "Kavrin v1.5"
expect_screen "«( IARU-REGION-I CONTEST 160 MTRS CW )»"
expect_screen "OFFSET UTC: $(offset_text)"
expect_utc
[ -f "$dir/farbe.set" ] || fail "farbe.set was not created"
[ "$(bytes farbe.set)" = "0f 00 04 00" ] || fail "farbe.set holds $(bytes farbe.set), not the supplied colours"

# A second logger on the same directory, and a command that writes there, are refused while
# this one runs: they name its process and write nothing.
holder=$(cat "$dir/kavrin.lock")
files_before=$(ls -R "$dir")
tmux -L "$sock" new-session -d -s second -x 80 -y 25 \
  "cd '$base' && env LC_ALL=C.UTF-8 '$bin' --dir contests/iaru160 --sound off; echo \"exit status \$?\"; sleep 30"
for _ in $(seq 50); do tmux -L "$sock" capture-pane -p -t second | grep -q "exit status" && break; sleep 0.1; done
second=$(tmux -L "$sock" capture-pane -p -J -t second | tr -s '\n' ' ')
tmux -L "$sock" kill-session -t second
grep -qF "in use by another kavrind (process $holder); nothing was written" <<<"$second" ||
  fail "the second logger said: $second"
grep -qF "exit status 1" <<<"$second" || fail "the second logger ended with: $second"
if out=$("$bin" --dir "$dir" repair 2>&1); then fail "repair ran beside the logger: $out"; fi
grep -qF "in use by another kavrind (process $holder)" <<<"$out" || fail "repair beside the logger said: $out"
[ "$(ls -R "$dir")" = "$files_before" ] || fail "a refused logger or command left files: $(ls -R "$dir")"
running || fail "the first logger ended beside the second"

# With no CW keyer set, F9-F12 and PgUp/PgDn change nothing on the screen, and the keyer's
# place at the right end of row 24 stays blank. (The time on row 18 may turn meanwhile.)
untimed() { screen | sed -E '18s/[0-9]{2}:[0-9]{2}/hh:mm/'; }
# The screen is read after the echo of a typed Q, before the keys and after them: the keys are
# taken in order, so the second echo follows them.
expect_screen "1.8   CW"
typed q
before=$(untimed)
keys BSpace F9 F10 F11 F12 PPage NPage
typed q
[ "$(untimed)" = "$before" ] || { diff <(echo "$before") <(untimed); fail "a CW key changed the screen with the keyer off"; }
keys BSpace
row24=$(screen | sed -n 24p)
[ -z "$(printf '%s' "${row24:58}" | tr -d ' ')" ] || fail "row 24 shows '${row24:58}' with the keyer off"
running || fail "kavrind ended on a CW key"

# A colour key: Alt-F2 gives frame colour 3, Alt-1 log colour 15.
keys M-F2
keys M-1
expect_bytes farbe.set "0f 00 03 00" "after Alt-F2 and Alt-1"
expect_screen "╔══════"

# The second keys: Shift-F5 gives frame colour 6, Ctrl-F3 log colour 4; Alt-F2 and Alt-1 again.
keys S-F5
keys C-F3
expect_bytes farbe.set "04 00 06 00" "after Shift-F5 and Ctrl-F3"
keys M-F2
keys M-1
expect_bytes farbe.set "0f 00 03 00" "after Alt-F2 and Alt-1 again"
# Shift-F8 asks for a new contest like F1; N leaves everything.
keys S-F8
expect_screen "DELETE OLD CONTEST ? (Y/N)"
answer n
# Alt-H and Ctrl-F8 hand the help text to the editor, then the logger starts afresh. The
# editor gets the directory's own copy of the supplied help, never the supplied file.
keys M-h
for _ in $(seq 50); do [ "$(wc -l 2>/dev/null < "$tools/editor-calls")" = 1 ] && break; sleep 0.1; done
expect_screen "OFFSET UTC: $(offset_text)"
keys C-F8
for _ in $(seq 50); do [ "$(wc -l 2>/dev/null < "$tools/editor-calls")" = 2 ] && break; sleep 0.1; done
[ "$(cat "$tools/editor-calls" 2>/dev/null)" = "$(printf '%s\n%s' contests/iaru160/kavrind.hlp contests/iaru160/kavrind.hlp)" ] ||
  fail "the editor was run with: $(cat "$tools/editor-calls" 2>/dev/null)"
cmp -s "$dir/kavrind.hlp" "$src/data/kavrind.hlp" || fail "kavrind.hlp is no copy of the supplied help"
expect_screen "OFFSET UTC: $(offset_text)"
expect_screen "╔══════"

# Three QSOs: a new entity with a new county, another entity, and a dupe.
typed dl1abc; keys Enter
expect_screen "*NEW DXCCWAE*"
keys Enter; keys Enter; typed b01; keys Enter
expect_screen "DL1ABC      │ DL"
typed ok1xyz; keys Enter; keys Enter; keys Enter; keys Enter
typed DL1ABC; keys Enter
expect_screen "DL1ABC ALREADY WORKED"
expect_screen "QSO 2      DXCC/WAE 2       4       DOK/CTY/DEP 1        1         10"
[ "$(stat -c %s "$dir/160.txt")" = 142 ] || fail "160.txt is not two records"
[ "$(cat "$dir/dxcc.txt")" = "DL   OK   " ] || fail "dxcc.txt holds '$(cat "$dir/dxcc.txt")'"
[ "$(cat "$dir/county.txt")" = "B01  " ] || fail "county.txt holds '$(cat "$dir/county.txt")'"
head -c 71 "$dir/160.txt" | grep -q "^ DL1ABC      DL    2  .*B01   1" || fail "first QSO: $(head -c 71 "$dir/160.txt")"
[ "$(bytes result.txt)" = "02 00 02 00 04 00 01 00 01 00 0a 00 00 00" ] || fail "result.txt holds $(bytes result.txt)"
# No rig and the rate off: row 2 is the title alone, and no frequency file is made.
[ "$(screen | sed -n 2p)" = "║  Kavrin v1.5 $(printf '%54s')          ║" ] || fail "row 2 is '$(screen | sed -n 2p)'"
[ -e "$dir/160frq.txt" ] && fail "a frequency file without a rig"

# F2 once: edit OK1XYZ, giving it county K01; every other field keeps its value.
for _ in 1 2 3 4 5 6; do keys BSpace; done
keys F2
expect_screen "EDIT QSO ..."
typed ok1xyz; keys Enter
expect_screen "EDIT QSO ... NO. 2"
for _ in 1 2 3 4 5; do keys Enter; done
typed k01; keys Enter; keys Enter
expect_screen "O.K. QSO/CONTEST CORRECTED"
[ "$(cat "$dir/county.txt")" = "B01  K01  " ] || fail "county.txt after the edit holds '$(cat "$dir/county.txt")'"
tail -c 71 "$dir/160.txt" | grep -q "^ OK1XYZ      OK    2  .*K01   1" || fail "edited QSO: $(tail -c 71 "$dir/160.txt")"

# F2 twice: delete OK1XYZ; its entity and county leave the lists.
keys F2; keys F2
expect_screen "DELETE QSO ..."
typed ok1xyz; keys Enter
expect_screen "DELETE QSO ... NO. 2"
keys Enter
expect_screen "O.K. QSO DELETED ..."
[ "$(stat -c %s "$dir/160.txt")" = 71 ] || fail "160.txt is not one record after the delete"
[ "$(cat "$dir/dxcc.txt")" = "DL   " ] || fail "dxcc.txt after the delete holds '$(cat "$dir/dxcc.txt")'"
[ "$(cat "$dir/county.txt")" = "B01  " ] || fail "county.txt after the delete holds '$(cat "$dir/county.txt")'"
[ -e "$dir/temporer.txt" ] && fail "the scratch file was left behind"
typed g4abc; keys Enter; keys Enter; keys Enter; keys Enter
expect_screen "G4ABC       │ G"

# F4: the base and the sorted log.
keys F4
expect_screen "BASE.TXT/160SORT.TXT  O.K."
[ "$(stat -c %s "$dir/base.txt")" = 142 ] || fail "base.txt is not two records"
[ "$(head -c 12 "$dir/160sort.txt")" = " DL1ABC     " ] || fail "160sort.txt does not start with DL1ABC"
[ "$(tail -c 71 "$dir/160sort.txt" | head -c 12)" = " G4ABC      " ] || fail "160sort.txt does not end with G4ABC"

# F6 to the printer file in the middle of an entry whose new entity is listed already:
# answered N at the control-log question, the program starts afresh, keeps the offset of F5
# and takes the entity of the dropped entry back; then again with Y for the control log and
# N at the exit question.
typed sv1abc; keys Enter; keys Enter; keys Enter
expect_text dxcc.txt "DL   G    SV   " "in the county field"
keys F5
expect_screen "OFFSET UTC: $(offset_text 1)"
keys F6
expect_screen "Print also the sorted control log ?"
answer n
expect_screen "OFFSET UTC: $(offset_text 1)"
expect_screen "DL1ABC      │ DL"
expect_text dxcc.txt "DL   G    " "after the restart"
keys F6
expect_screen "Print also the sorted control log ?"
answer y
expect_screen "Exit kavrin ?  ( y/n )"
answer n
expect_screen "OFFSET UTC: $(offset_text 1)"
grep -q "CONTEST LOG FROM" "$dir/kavrin.prn" || fail "the printout did not reach kavrin.prn"
[ "$(grep -c "RESULT on next page" "$dir/kavrin.prn")" = 2 ] || fail "kavrin.prn does not hold two printouts"
grep -q "Control log from amateur radio station" "$dir/kavrin.prn" || fail "no control log in kavrin.prn"

# F1 answered Y: the log goes to the archive and the contest files are emptied.
log_before=$(od -An -tx1 "$dir/160.txt")
keys F1
expect_screen "DELETE OLD CONTEST ? (Y/N)"
answer y
expect_screen "O.K. READY ..."
[ "$(od -An -tx1 "$dir/kavrin.log")" = "$log_before" ] || fail "kavrin.log is not the old log"
for f in 160.txt dxcc.txt county.txt 160sort.txt result.txt; do
  [ -f "$dir/$f" ] && [ "$(stat -c %s "$dir/$f")" = 0 ] || fail "$f is not empty after F1"
done
[ "$(stat -c %s "$dir/base.txt")" = 142 ] || fail "F1 touched base.txt"

# Esc in the empty call field leaves the program.
keys Escape
for _ in $(seq 50); do running || break; sleep 0.1; done
running && fail "kavrind did not end on Esc"

# In the C locale nothing above 127 reaches the terminal: the frame comes in its line-drawing
# set, the symbols as ASCII. Every byte the program writes is recorded.
cdir=$(mktemp -d -p "$tools")
# The program starts once the recording runs.
tmux -L "$sock" new-session -d -s c -x 80 -y 25 \
  "until [ -e '$tools/recording' ]; do sleep 0.05; done; cd '$cdir' && exec env LANG=C LC_ALL=C '$bin' --sound off"
tmux -L "$sock" pipe-pane -o -t c "cat > '$tools/c-bytes'"
: > "$tools/recording"
for _ in $(seq 50); do tmux -L "$sock" capture-pane -p -t c | grep -qF "<( IARU-REGION-I CONTEST 160 MTRS CW )>" && break; sleep 0.1; done
tmux -L "$sock" capture-pane -p -t c > "$tools/c-screen"
grep -qF "Kavrin v1.5" "$tools/c-screen" || { cat "$tools/c-screen"; fail "no start-up screen in the C locale"; }
LC_ALL=C grep -q '[^ -~]' "$tools/c-screen" && { cat "$tools/c-screen"; fail "the C-locale screen holds bytes above 127"; }
[ -s "$tools/c-bytes" ] || fail "nothing was recorded of the C-locale terminal"
[ "$(LC_ALL=C tr -d '\000-\177' < "$tools/c-bytes" | wc -c)" = 0 ] || fail "the program sent bytes above 127 in the C locale"
tmux -L "$sock" send-keys -t c Escape
for _ in $(seq 50); do tmux -L "$sock" has-session -t c 2>/dev/null || break; sleep 0.1; done
tmux -L "$sock" has-session -t c 2>/dev/null && fail "kavrind did not end on Esc in the C locale"
echo "e2e session: ok"
