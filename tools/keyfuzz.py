#!/usr/bin/env python3
# keyfuzz.py -- types random keys into the real kavrind on a pseudo-terminal and records how
# each run ended. Keys: calls, Enter, Backspace, function, cursor and Alt keys, answers,
# UTF-8, control characters, random bytes, very fast bursts, a rare lone Esc, and resizes of
# the terminal (some below 80x25).
#
# A run may end only as the logger means to: status 0 (Esc in the empty call field, or Y at the
# exit question), or status 1 after "break-off" (a failure shown in the error box, then Esc);
# in every case the terminal's modes must be restored. Anything else (a signal, a sanitizer
# report, status 1 with no reason, a terminal left raw) is a finding: its input is kept in
# the findings folder so that it can be replayed with --replay.
#
# Usage: tools/keyfuzz.py --binary build-asan/kavrind [--seconds 600] [--run-seconds 40]
#                         [--seed N] [--out DIR] [--editor-seconds S] [--no-lone-esc]
#        tools/keyfuzz.py --binary build-asan/kavrind --replay DIR/finding-N.keys
import argparse
import fcntl
import json
import os
import pty
import random
import signal
import struct
import sys
import tempfile
import termios
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SANITIZER_STATUS = 86

FKEYS = [b"\x1bOP", b"\x1bOQ", b"\x1bOR", b"\x1bOS", b"\x1b[15~", b"\x1b[17~", b"\x1b[18~", b"\x1b[19~",
         b"\x1b[20~", b"\x1b[21~", b"\x1b[23~", b"\x1b[24~", b"\x1b[[A", b"\x1b[[E"]
MODIFIED = [b"\x1b[1;%dP", b"\x1b[1;%dQ", b"\x1b[1;%dR", b"\x1b[1;%dS", b"\x1b[15;%d~", b"\x1b[17;%d~",
            b"\x1b[21;%d~", b"\x1b[24;%d~"]
CURSOR = [b"\x1b[A", b"\x1b[B", b"\x1b[C", b"\x1b[D", b"\x1bOA", b"\x1bOB", b"\x1b[5~", b"\x1b[6~",
          b"\x1b[H", b"\x1b[F", b"\x1b[2~", b"\x1b[3~", b"\x1b[1;5A", b"\x1b[M !!", b"\x1b[<0;3;4M"]
UTF8 = ["ä", "ß", "€", "█", "╔", "😀", "\u00a0", "ﬁ"]


def chunk(rng, lone_esc):
    """One piece of typing: the bytes and the pause after them (seconds)."""
    r = rng.random()
    if not lone_esc and 0.92 <= r < 0.925:
        r = 0.5
    fast = rng.random() < 0.5
    pause = 0 if fast else rng.choice([0.001, 0.01, 0.03, 0.08])
    if r < 0.22:
        alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/"
        text = "".join(rng.choice(alphabet) for _ in range(rng.randint(1, 13)))
        if rng.random() < 0.3:
            text = rng.choice(["DL", "OK", "G", "SV", "UA", "K", "F", "EA", "9A"]) + str(rng.randint(1, 9)) + \
                   "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ") for _ in range(rng.randint(1, 3)))
        return text.encode(), pause
    if r < 0.40:
        return rng.choice([b"\r", b"\r", b"\n", b"\r\n", b"\x1bOM"]), pause
    if r < 0.46:
        return rng.choice([b"\x7f", b"\x08"]) * rng.randint(1, 6), pause
    if r < 0.58:
        return rng.choice(FKEYS), pause
    if r < 0.62:
        return rng.choice(MODIFIED) % rng.choice([2, 3, 5, 9]), pause
    if r < 0.67:
        return rng.choice(CURSOR), pause
    if r < 0.72:
        return b"\x1b" + rng.choice(b"1234567hHx9").to_bytes(1, "big"), pause
    if r < 0.78:
        return rng.choice([b"y", b"Y", b"n", b"N", b"p", b"P"]), pause
    if r < 0.82:
        return rng.choice(UTF8).encode(), pause
    if r < 0.87:
        return bytes([rng.choice([0, 1, 3, 4, 9, 12, 17, 19, 21, 26, 28, 31])]), pause
    if r < 0.92:
        return bytes(rng.randrange(256) for _ in range(rng.randint(1, 12))), pause
    if r < 0.925:
        return b"\x1b", 0.08  # a lone Esc: it may end the program where that is meant
    if r < 0.96:
        return b"RESIZE", 0
    return b"", rng.choice([0.05, 0.2, 0.5])


def set_size(fd, rows, cols):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))


def terminal_restored(fd):
    try:
        lflag = termios.tcgetattr(fd)[3]
    except termios.error:
        return True  # the terminal is gone with the program
    return bool(lflag & termios.ICANON) and bool(lflag & termios.ECHO)


def run_once(binary, contest, steps, run_seconds, editor, record):
    """Starts kavrind and types the steps (a generator or a list); returns the outcome."""
    env = dict(os.environ, TERM="xterm-256color", KAVRIN_DATA=os.path.join(TOP, "data"), VISUAL=editor,
               EDITOR=editor, LANG="C.UTF-8",
               ASAN_OPTIONS="exitcode=%d:detect_leaks=0:abort_on_error=0" % SANITIZER_STATUS,
               UBSAN_OPTIONS="exitcode=%d:print_stacktrace=1:halt_on_error=1" % SANITIZER_STATUS)
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(contest)
            os.execve(binary, [binary, "--sound", "off", "--call", "DL0FUZ"], env)
        finally:
            os._exit(127)
    set_size(fd, 25, 80)
    fcntl.fcntl(fd, fcntl.F_SETFL, os.O_NONBLOCK)
    output = bytearray()
    start = time.monotonic()
    status = None

    def drain():
        while True:
            try:
                data = os.read(fd, 65536)
            except (BlockingIOError, OSError):
                return
            if not data:
                return
            output.extend(data)
            if len(output) > 1 << 20:
                del output[: len(output) - (1 << 19)]

    def ended():
        nonlocal status
        if status is None:
            got, st = os.waitpid(pid, os.WNOHANG)
            if got == pid:
                status = st
        return status is not None

    time.sleep(0.3)
    for data, pause in steps:
        if ended() or time.monotonic() - start > run_seconds:
            break
        record.append([data.hex(), pause])
        if data == b"RESIZE":
            rows, cols = random.choice([(25, 80), (24, 80), (25, 79), (30, 100), (10, 40), (50, 132), (25, 80),
                                        (1, 1), (2, 200), (300, 3), (25, 81), (26, 80)])
            set_size(fd, rows, cols)
            os.kill(pid, signal.SIGWINCH)
        elif data:
            try:
                os.write(fd, data)
            except (BlockingIOError, OSError):
                pass
        drain()
        if pause:
            time.sleep(pause)
    restored_before_kill = None
    if not ended():
        drain()
        time.sleep(0.2)
    if not ended():
        os.kill(pid, signal.SIGTERM)  # the run's time is up: stopped from outside
        for _ in range(100):
            if ended():
                break
            time.sleep(0.05)
        if not ended():
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
            status = -1
        kind = "stopped"
    else:
        kind = None
    drain()
    restored = terminal_restored(fd)
    os.close(fd)
    tail = bytes(output[-16384:])
    if kind is None:
        if os.WIFEXITED(status):
            code = os.WEXITSTATUS(status)
            if code == 0:
                kind = "farewell" if b"Good luck in the contest" in tail else "esc"
            elif code == 1 and b"break-off" in tail:
                kind = "error-box"
            elif code == SANITIZER_STATUS:
                kind = "FAULT sanitizer"
            else:
                kind = "FAULT status %d" % code
        elif os.WIFSIGNALED(status):
            kind = "FAULT signal %d" % os.WTERMSIG(status)
        else:
            kind = "FAULT unknown"
    if not restored and not kind.startswith("FAULT"):
        kind = "FAULT terminal left raw after " + kind
    return kind, tail, time.monotonic() - start


def readable(tail):
    """The printable text of the last output, for the report (the error box's reason)."""
    text = tail.decode("utf-8", "replace")
    runs, run = [], ""
    for ch in text:
        if ch.isprintable() and ch != "\x1b":
            run += ch
        else:
            if len(run.strip()) >= 6:
                runs.append(run.strip())
            run = ""
    if len(run.strip()) >= 6:
        runs.append(run.strip())
    return runs[-12:]


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--binary", required=True)
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--run-seconds", type=float, default=40)
    ap.add_argument("--seed", type=int, default=int(time.time()))
    ap.add_argument("--out", default=None)
    ap.add_argument("--editor-seconds", type=float, default=0.5,
                    help="how long the help editor (Alt-H) keeps the terminal")
    ap.add_argument("--replay", default=None)
    ap.add_argument("--no-lone-esc", action="store_true",
                    help="never a lone Esc: longer runs, ended by the exit question or a fault")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    # Absolute: the logger runs in the contest directory, and a relative path to the editor
    # script would not be found there (the system editor would receive the random keys).
    out = os.path.abspath(args.out or tempfile.mkdtemp(prefix="keyfuzz-"))
    os.makedirs(out, exist_ok=True)
    contest = os.path.join(out, "contest")
    os.makedirs(contest, exist_ok=True)
    # The help editor: a script that holds the terminal for a while, as a person reading would.
    editor = os.path.join(out, "editor.sh")
    with open(editor, "w") as f:
        f.write("#!/bin/sh\nsleep %g\n" % args.editor_seconds)
    os.chmod(editor, 0o755)
    args.editor = editor
    rng = random.Random(args.seed)
    random.seed(args.seed)

    if args.replay:
        with open(args.replay) as f:
            steps = [(bytes.fromhex(h), p) for h, p in json.load(f)]
        kind, tail, took = run_once(binary, contest, steps, 1e9, args.editor, [])
        print("replay:", kind, "after %.1f s" % took)
        for line in readable(tail):
            print("   ", line)
        return 0 if not kind.startswith("FAULT") else 1

    counts, findings, total_keys = {}, 0, 0
    start = time.monotonic()
    n = 0
    while time.monotonic() - start < args.seconds:
        n += 1
        record = []
        steps = (chunk(rng, not args.no_lone_esc) for _ in iter(int, 1))
        kind, tail, took = run_once(binary, contest, steps, args.run_seconds, args.editor, record)
        total_keys += len(record)
        counts[kind] = counts.get(kind, 0) + 1
        note = ""
        if kind.startswith("FAULT") or kind == "error-box":
            findings += kind.startswith("FAULT")
            name = os.path.join(out, "%s-%d.keys" % ("finding" if kind.startswith("FAULT") else "errorbox", n))
            with open(name, "w") as f:
                json.dump(record, f)
            note = " -> " + name + " | " + " | ".join(readable(tail)[-4:])
        print("run %d: %s after %.1f s, %d steps%s" % (n, kind, took, len(record), note), flush=True)
    print("seed %d, %d runs, %d steps in %.0f s" % (args.seed, n, total_keys, time.monotonic() - start))
    for kind, c in sorted(counts.items()):
        print("  %5d  %s" % (c, kind))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
