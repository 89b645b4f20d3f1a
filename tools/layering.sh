#!/usr/bin/env bash
# layering.sh -- checks that the includes point down the layers: platform <- logstore <-
# analysis (together the contest core) <- config <- reports <- screen <- app; that logstore/ is
# storage only (nothing of analysis/); that the core neither sees the program's state nor
# draws, beeps or reads keys; that reports/ builds its pages without a screen; and that of
# app/ only main.cpp, which starts the logger, sees the screen.
# Usage: tools/layering.sh [SOURCE_DIR]
set -euo pipefail
top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"
status=0
fail() { echo "layering: $*" >&2; status=1; }

allowed() { # folder -> the folders its files may include
  case "$1" in
    platform) echo "platform" ;;
    logstore) echo "platform logstore" ;; # storage only: the rules are analysis/'s
    analysis) echo "platform logstore analysis" ;;
    config) echo "platform logstore analysis config" ;; # the settings: no screen, no commands
    reports) echo "platform logstore analysis reports" ;; # pages from records: no screen
    screen) echo "platform logstore analysis config screen reports" ;;
    app) echo "platform logstore analysis config reports app" ;; # the commands work without the screen
  esac
}

for folder in platform logstore analysis config screen reports app; do
  for f in "$folder"/*.cpp "$folder"/*.h; do
    [ -e "$f" ] || continue
    ok=" $(allowed "$folder") "
    [ "$f" = app/main.cpp ] && ok="$ok screen " # the logger itself is started there
    while IFS= read -r inc; do
      target=${inc%%/*}
      case "$ok" in *" $target "*) ;; *) fail "$f includes $inc" ;; esac
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$f")
  done
done

# The core works on the platform and records: no Program, no entry line, no console, speaker,
# keyboard or printer of its own.
for f in logstore/*.cpp logstore/*.h analysis/*.cpp analysis/*.h; do
  code=$(sed 's://.*$::' "$f")
  for word in Program EntryState ToneTable waitKey; do
    if grep -qw "$word" <<<"$code"; then fail "$f uses $word"; fi
  done
  if grep -qE '\.(console|speaker|keyboard|printer)\b' <<<"$code"; then fail "$f reaches the console, speaker, keyboard or printer"; fi
done

# The settings are read without the program's state: the commands use them without a screen.
for f in config/*.cpp config/*.h; do
  code=$(sed 's://.*$::' "$f")
  for word in Program EntryState ToneTable waitKey; do
    if grep -qw "$word" <<<"$code"; then fail "$f uses $word"; fi
  done
done

# The printout's pages are lines from records: reports/ holds no Program, no keys, no console.
for f in reports/*.cpp reports/*.h; do
  [ -e "$f" ] || continue
  code=$(sed 's://.*$::' "$f")
  for word in Program waitKey pollKey Console; do
    if grep -qw "$word" <<<"$code"; then fail "$f uses $word"; fi
  done
done

[ "$status" -eq 0 ] && echo "layering: the includes point down and the core draws nothing"
exit "$status"
