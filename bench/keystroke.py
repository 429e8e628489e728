#!/usr/bin/env python3
"""A keystroke's cost in the core, in this tree and in an earlier commit, side by side.

    python3 bench/keystroke.py [--before COMMIT] [--rounds N]

Compiles bench/keystroke.cc with the core's modules it calls (text/, sink/, swim/, fileio/,
pictures/: every source but the tests and the Windows halves) as the native preset does (g++ -O2),
once from this tree and, with --before, once from COMMIT's tree (taken with `git archive` into
build/bench-keystroke/), and runs both.  Each prints, for the defaults and for the longest runs, the
median time of each step of a keystroke and of the whole one, and its ratio to the defaults'; this
script then prints the before/after ratio of each run's keystroke.  Asserts nothing about time.
"""
import argparse
import glob
import os
import subprocess
import sys
import tarfile
import io

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = os.path.join(ROOT, "build", "bench-keystroke")
MODULES = ["text", "sink", "swim", "fileio", "pictures"]


def build(tree, out):
    sources = [os.path.join(ROOT, "bench", "keystroke.cc")]
    for m in MODULES:
        for f in sorted(glob.glob(os.path.join(tree, m, "*.cc"))):
            if not (f.endswith("_test.cc") or f.endswith("-win32.cc")):
                sources.append(f)
    subprocess.run(["g++", "-std=c++20", "-O2", "-I", tree, "-o", out] + sources, check=True)


def run(program, rounds):
    p = subprocess.run([program, str(rounds)], capture_output=True, text=True, check=True)
    print(p.stdout, end="")
    rows = {}
    for line in p.stdout.splitlines()[1:]:
        name = line[:32].strip()
        rows[name] = float(line.split()[-2]) / 1e6  # the keystroke column, microseconds
    return rows


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--before", help="an earlier commit to measure beside this tree")
    ap.add_argument("--rounds", type=int, default=51)
    args = ap.parse_args()
    os.makedirs(WORK, exist_ok=True)
    after = os.path.join(WORK, "keystroke-after")
    build(ROOT, after)
    print("this tree:")
    now = run(after, args.rounds)
    if not args.before:
        return
    src = os.path.join(WORK, "before-src")
    subprocess.run(["rm", "-rf", src], check=True)
    os.makedirs(src)
    tar = subprocess.run(["git", "-C", ROOT, "archive", args.before] + MODULES,
                         capture_output=True, check=True).stdout
    tarfile.open(fileobj=io.BytesIO(tar)).extractall(src)
    before = os.path.join(WORK, "keystroke-before")
    build(src, before)
    print(f"\n{args.before}:")
    then = run(before, args.rounds)
    print("\nkeystroke, before / after:")
    for name, t in now.items():
        if name in then and t > 0:
            print(f"  {name:32s} {then[name] * 1e3:12.4f} ms -> {t * 1e3:8.4f} ms  ({then[name] / t:,.1f}x)")


if __name__ == "__main__":
    sys.exit(main())
