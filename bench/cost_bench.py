#!/usr/bin/env python3
"""What each page worker operation and each console refusal costs at the longest runs accepted.

    python3 bench/cost_bench.py [--tree DIR] [--console PATH] [--timeout S] [--small N] [--most N]
                              [--page-only]

Builds bench/cost_bench.cc with the core's sources of the tree (g++ -O2, as the native preset
builds them, into build/bench-cost/ of this checkout, or beside --tree), then, for frames per cycle
-1, 1, 2, 3 and 20, each with the most cycles the settings check accepts up to 536,870,910 (or
--most):

  1. each page worker operation whose cost can depend on the settings (web/kickpose_web.cc: review,
     preview, plot, previewMotion, makeSet with every optional file but the compressed poses asked
     for: the motion file, and the glTF once the set's table holds it; motionFile), run natively
     through the same core functions, once at that length and once at --small cycles;
  2. the console program (build/native/kickpose of the tree, or --console) asked for the set, the
     motion file (--bvh) and the chart (--plot) at that length, into a fresh folder of the file
     system's temp folder, where the set cannot fit: its refusal ("not enough room") and its wall
     time, against the same command refused by the settings check (--omit-start 9): the start-up
     floor, no size found.

The glTF is asked for (--glb) when the console program's help offers it; until then its column
is printed as a slot, "(no --glb)".

Prints each figure and the ratio of the long run's time to the short one's: an operation that
writes nothing should cost the same at every length (ratio near 1; the timer's floor is about
0.1 ms).  --small (100,000 cycles by default) is long enough that the page refuses its chart
(2 MB) and its set as it does at the longest runs.  An operation that takes longer than --timeout seconds is stopped and shown as "> S s".
Asserts nothing about time.  Needs python3, g++, zlib's headers.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODULES = ["bvh", "gltf", "gz", "naming", "pictures", "posefile", "sink", "swim", "text", "thumbnail"]
OPS = ["review", "preview", "plot", "previewMotion", "makeSet", "motionFile"]
WS = [-1, 1, 2, 3, 20]
MOST = 536870910


def build(tree, out):
    os.makedirs(out, exist_ok=True)
    exe = os.path.join(out, "cost_bench")
    sources = [os.path.join(ROOT, "bench", "cost_bench.cc"), os.path.join(tree, "app", "poseset.cc")]
    for m in MODULES:
        for f in sorted(os.listdir(os.path.join(tree, m))):
            if f.endswith(".cc") and not f.endswith("_test.cc"):
                sources.append(os.path.join(tree, m, f))
    subprocess.run(["g++", "-std=c++20", "-O2", "-I", tree, "-o", exe] + sources + ["-lz"],
                   check=True)
    return exe


def run(argv, timeout):
    start = time.monotonic()
    try:
        p = subprocess.run(argv, capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, "stopped after %g s" % timeout
    wall = time.monotonic() - start
    return wall, (p.stdout + p.stderr).strip()


def fmt(t, timeout):
    if t is None:
        return "> %g s" % timeout
    return "%.4f s" % t if t < 10 else "%.1f s" % t


def ratio(long_t, short_t):
    if long_t is None or short_t is None or short_t <= 0:
        return "-"
    return "%.2f x" % (long_t / short_t)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tree", default=ROOT, help="the sources to measure (default: this checkout)")
    ap.add_argument("--console", default=None, help="the console program (default: the tree's)")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--small", type=int, default=100000, help="the short run's cycles")
    ap.add_argument("--page-only", action="store_true",
                    help="no console runs (a shorter --most may make a set that fits, and writes it)")
    ap.add_argument("--most", type=int, default=MOST,
                    help="the most cycles tried (default 536,870,910, the most accepted)")
    a = ap.parse_args()
    tree = os.path.abspath(a.tree)
    out = os.path.join(ROOT if tree == ROOT else tree, "build", "bench-cost")
    bench = build(tree, out)
    console = a.console or os.path.join(tree, "build", "native", "kickpose")
    have_console = os.path.exists(console)

    print("tree %s" % tree)
    print("\n## Page worker operations (the core natively), default motion\n")
    print("| W | cycles | operation | at the longest | at %d cycles | ratio | answer at the longest |"
          % a.small)
    print("|---|---|---|---|---|---|---|")
    lengths = {}
    for w in WS:
        n = int(subprocess.run([bench, "longest", str(w), str(a.most), "flutter", "straight"],
                               capture_output=True, text=True, check=True).stdout)
        lengths[w] = n
        for op in OPS:
            lt, said = run([bench, op, str(w), str(n), "flutter", "straight"], a.timeout)
            st, _ = run([bench, op, str(w), str(a.small), "flutter", "straight"], a.timeout)
            # The operation's own time, as cost_bench measured it, where it finished.
            lt_own = float(said.split()[0]) if lt is not None else None
            st_own = float(_.split()[0]) if st is not None else None
            answer = " ".join(said.split()[1:]) if lt is not None else said
            print("| %d | %s | %s | %s | %s | %s | %s |" % (
                w, format(n, ","), op, fmt(lt_own, a.timeout), fmt(st_own, a.timeout),
                ratio(lt_own, st_own), answer))
    print("\n## Smooth frog kick (the curve's eased keys), W 3\n")
    print("| operation | at the longest | at %d cycles | ratio | answer at the longest |" % a.small)
    print("|---|---|---|---|---|")
    for op in OPS:
        lt, said = run([bench, op, "3", str(lengths[3]), "frog", "smooth"], a.timeout)
        st, short = run([bench, op, "3", str(a.small), "frog", "smooth"], a.timeout)
        lt_own = float(said.split()[0]) if lt is not None else None
        st_own = float(short.split()[0]) if st is not None else None
        answer = " ".join(said.split()[1:]) if lt is not None else said
        print("| %s | %s | %s | %s | %s |" % (op, fmt(lt_own, a.timeout), fmt(st_own, a.timeout),
                                              ratio(lt_own, st_own), answer))

    if a.page_only:
        return
    print("\n## Console refusals: the set, --bvh, --plot and (where offered) --glb asked for\n")
    if not have_console:
        print("(no console program at %s: build the native preset)" % console)
        return
    # The glTF is asked for too once the console program has --glb.
    helptext = subprocess.run([console, "--help"], capture_output=True, text=True).stdout
    glb = "--glb" in helptext
    print("| W | cycles | refused after | a settings refusal | ratio | glTF | what it said |")
    print("|---|---|---|---|---|---|---|")
    for w in WS:
        n = lengths[w]
        folder = tempfile.mkdtemp(prefix="cost_bench.")
        try:
            argv = [console, "--frames-per-cycle", str(w), "--cycles", str(n), "--bvh", "--plot",
                    os.path.join(folder, "chart.svg")] + (["--glb"] if glb else []) + [
                    os.path.join(folder, "swim.pz2")]
            lt, said = run(argv, a.timeout)
            # The floor: the same command refused by the settings check, before any size is found.
            st, _ = run(argv[:5] + ["--omit-start", "9"] + argv[5:], a.timeout)
            left = os.listdir(folder)
        finally:
            shutil.rmtree(folder, ignore_errors=True)
        first = said.splitlines()[0] if said else ""
        if len(first) > 90:
            first = first[:87] + "..."
        if left:
            first += " (files left: %s)" % ", ".join(sorted(left))
        print("| %d | %s | %s | %s | %s | %s | %s |" % (
            w, format(n, ","), fmt(lt, a.timeout), fmt(st, a.timeout), ratio(lt, st),
            "asked (--glb)" if glb else "(no --glb)", first))


if __name__ == "__main__":
    sys.exit(main())
