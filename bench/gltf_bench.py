#!/usr/bin/env python3
"""The glTF file's memory and time as the run grows.

    python3 bench/gltf_bench.py [--dir DIR] [--cycles 1,10,100,1000,10000,100000]

Builds bench/gltf_bench.cc with the core's sources it uses (g++ -O2, into build/bench-gltf/), then,
for each number of cycles of the default kick (20 frames a cycle): writes the .glb to a fresh file
(`gltf_bench glb N`) and asks for its listed size (`gltf_bench size N`), each as a child of its own,
and prints wall time (bench/timeit.c) and peak resident memory of both, the bytes written against the size listed,
and peak memory against the smallest run's (flat when the writer streams).  Asserts nothing about
time.  Needs python3, g++, cc.
"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench-gltf")
BENCH = os.path.join(BUILD, "gltf_bench")
TIMEIT = os.path.join(BUILD, "timeit")
MODULES = ["gltf", "bvh", "swim", "sink", "text"]


def build():
    os.makedirs(BUILD, exist_ok=True)
    sources = [os.path.join(ROOT, "bench", "gltf_bench.cc")]
    for m in MODULES:
        for f in sorted(os.listdir(os.path.join(ROOT, m))):
            if f.endswith(".cc") and not f.endswith("_test.cc"):
                sources.append(os.path.join(ROOT, m, f))
    subprocess.run(["g++", "-std=c++20", "-O2", "-I", ROOT, "-o", BENCH] + sources, check=True)
    subprocess.run(["cc", "-O2", "-Wall", "-o", TIMEIT, os.path.join(ROOT, "bench", "timeit.c")],
                   check=True)


def run(args, out):
    """Wall seconds and peak resident kilobytes of one run, its output into the file out (measured
    by bench/timeit.c, whose own memory is not counted)."""
    p = subprocess.run([TIMEIT, "-o", out, BENCH] + args, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit("gltf_bench %s failed: %s" % (" ".join(args), p.stderr))
    wall, rss = p.stdout.split()
    return float(wall), int(rss)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", default=None, help="where the files go (default: a temporary folder)")
    ap.add_argument("--cycles", default="1,10,100,1000,10000,100000")
    a = ap.parse_args()
    build()
    rows = []
    with tempfile.TemporaryDirectory(dir=a.dir) as work:
        glb = os.path.join(work, "swim.glb")
        size = os.path.join(work, "size.txt")
        for n in [int(x) for x in a.cycles.split(",")]:
            wall, rss = run(["glb", str(n)], glb)
            written = os.path.getsize(glb)
            swall, srss = run(["size", str(n)], size)
            with open(size) as f:
                listed = int(f.read())
            os.remove(glb)
            rows.append((n, written, listed, wall, rss, swall, srss))
    print("| cycles | bytes written | bytes listed | write s | write MB/s | write peak RSS KiB | "
          "size s | size peak RSS KiB | RSS vs 1 cycle |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    base = rows[0][4]
    for n, written, listed, wall, rss, swall, srss in rows:
        print("| %d | %d | %d%s | %.3f | %.0f | %d | %.4f | %d | %.2f |" % (
            n, written, listed, "" if listed == written else " (differs!)", wall,
            written / wall / 1e6 if wall > 0 else 0, rss, swall, srss, rss / base))


if __name__ == "__main__":
    main()
