#!/usr/bin/env bash
# crash.sh -- a sample of the crash sweep: the real kavrind killed at the first, a middle and
# the last call of each kind of file system call of a commit and of a delete, then started
# again; no QSO shown as stored is lost and `kavrind check` passes after the restart.
# Usage: crash.sh KAVRIND SOURCE_DIR   (the full sweep: tools/crash-sweep.sh)
set -euo pipefail
if ! strace -f -o /dev/null true 2>/dev/null; then
  echo "crash sample skipped: strace cannot trace programs here"
  exit 77
fi
exec bash "$2/tools/crash-sweep.sh" --sample --jobs 4 "$1" commit delete
