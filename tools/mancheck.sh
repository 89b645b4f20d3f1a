#!/bin/bash
# mancheck.sh SOURCE_DIR -- the man page renders without one warning of groff (a stray
# control character, an unknown macro or escape shows as garbage in `man kavrind`).
set -u
page="${1:-.}/docs/kavrind.1"
command -v groff >/dev/null 2>&1 || { echo "groff is not installed (Debian: groff-base)"; exit 77; }
warnings=$(groff -man -ww -z "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
