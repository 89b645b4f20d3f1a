#!/usr/bin/env python3
"""cells.py -- compares two screens captured with `tmux capture-pane -e -p`, cell by cell: the
character, its colours and attributes; a blank keeps only its background, and blanks at the end
of a row are no cells. Clock times are masked. Prints the first difference and exits 1."""
import re
import sys

SGR = re.compile(r'\x1b\[([0-9;]*)m')
OTHER = re.compile(r'\x1b[()][0-9A-Za-z]')


def cells(path):
    rows, fg, bg, attrs = [], None, None, set()
    text = open(path, encoding='utf-8', errors='replace').read()
    text = re.sub(r'\d\d:\d\d(:\d\d)?', lambda m: re.sub(r'\d', '#', m.group(0)), text)
    for line in text.split('\n'):
        row, i = [], 0
        while i < len(line):
            m = SGR.match(line, i)
            if m:
                ps = [int(p) if p else 0 for p in m.group(1).split(';')]
                j = 0
                while j < len(ps):
                    p = ps[j]
                    if p == 0:
                        fg, bg, attrs = None, None, set()
                    elif p in (1, 5, 7):
                        attrs.add(p)
                    elif p in (22, 25, 27):
                        attrs.discard({22: 1, 25: 5, 27: 7}[p])
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = p
                    elif p == 39:
                        fg = None
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = p
                    elif p == 49:
                        bg = None
                    elif p in (38, 48) and j + 2 < len(ps):
                        if p == 38:
                            fg = ('256', ps[j + 2])
                        else:
                            bg = ('256', ps[j + 2])
                        j += 2
                    j += 1
                i = m.end()
                continue
            m = OTHER.match(line, i)
            if m:
                i = m.end()
                continue
            ch = line[i]
            i += 1
            if ch in '\x0e\x0f':  # the shifts in and out of the line-drawing set
                continue
            row.append((' ', bg) if ch == ' ' and 7 not in attrs else (ch, fg, bg, tuple(sorted(attrs))))
        while row and row[-1][0] == ' ' and len(row[-1]) == 2:
            row.pop()
        rows.append(row)
    while rows and not rows[-1]:
        rows.pop()
    return rows


def main():
    a, b = cells(sys.argv[1]), cells(sys.argv[2])
    if a == b:
        return 0
    for n, (x, y) in enumerate(zip(a, b)):
        if x != y:
            for k, (p, q) in enumerate(zip(x, y)):
                if p != q:
                    print(f'row {n + 1} column {k + 1}: {p} against {q}')
                    return 1
            print(f'row {n + 1}: {len(x)} cells against {len(y)}')
            return 1
    print(f'{len(a)} rows against {len(b)}')
    return 1


if __name__ == '__main__':
    sys.exit(main())
