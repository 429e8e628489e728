#!/usr/bin/env python3
"""Writes naming/casefold_table.inc, the simple case folding of Unicode as runs of code points.

    python3 scripts/casefold-table.py [/usr/share/unicode/CaseFolding.txt] > naming/casefold_table.inc

It reads the Unicode Character Database's CaseFolding.txt (Debian's package unicode-data puts it in
/usr/share/unicode/) and keeps its common (C) and simple (S) mappings: one code point to one, which
is how Windows and macOS compare file names without regard to case.  Consecutive mappings with the
same step between their code points and the same distance to their foldings become one run.
"""
import re
import sys

source = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode/CaseFolding.txt'
with open(source, encoding='utf-8') as f:
    text = f.read()
version = re.search(r'^# (CaseFolding-[0-9.]+\.txt)', text, re.M).group(1)
pairs = []
for line in text.splitlines():
    line = line.split('#', 1)[0].strip()
    if not line:
        continue
    code, status, mapping = [field.strip() for field in line.split(';')[:3]]
    if status in ('C', 'S'):
        pairs.append((int(code, 16), int(mapping, 16)))
pairs.sort()

# Runs {first, count, stride, delta}: code points first, first + stride, ... (count of them) fold to
# themselves plus delta.  Greedy: a run grows while the next pair keeps its stride and delta.
runs = []
for code, folded in pairs:
    delta = folded - code
    if runs:
        first, count, stride, d = runs[-1]
        last = first + (count - 1) * stride
        if d == delta and ((count == 1 and code - last <= 2) or code - last == stride):
            runs[-1] = (first, count + 1, code - last if count == 1 else stride, d)
            continue
    runs.append((code, 1, 1, delta))

print(f'// Made by scripts/casefold-table.py from {version} of the Unicode Character Database')
print('// (Debian\'s unicode-data): its C and S mappings, {first, count, stride, delta} runs in order of')
print(f'// code point; {len(pairs)} mappings in {len(runs)} runs.  Do not edit by hand.')
for first, count, stride, delta in runs:
    print(f'{{0x{first:04X}, {count}, {stride}, {delta}}},')
