#!/usr/bin/env python3
"""The motion file's writing cost, beside a plain copy of its bytes and the pose files' own writer.

    python3 bench/bvh_bench.py [--runs N] [--dir DIR] [--cycles 1000,10000,100000]

Builds bench/bvh_bench.cc with the core's sources it uses (g++ -O2, as the native preset builds them,
into build/bench-bvh/), then, for each number of cycles (20 frames per
cycle), measures with bench/timeit.c, alternating the contenders round by round and taking the
median of each:

  1. `bvh_bench bvh N`: the motion file (BVH) written to a fresh file through its sink;
  2. `cat` copying that same file into a fresh file: the floor of writing those bytes;
  3. `bvh_bench poses N`: the three pose files of the same run, written the same way.

Prints wall time, throughput and peak resident memory of each, and the ratios: BVH against the
copy and against the poses (by throughput), and peak memory as the cycles grow (flat when the
writer streams).  Asserts nothing about time.  Needs python3, cmake, g++, coreutils.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench-bvh")
BENCH = os.path.join(BUILD, "bvh_bench")
TIMEIT = os.path.join(BUILD, "timeit")
MODULES = ["bvh", "posefile", "swim", "sink", "text"]


def build():
    os.makedirs(BUILD, exist_ok=True)
    sources = [os.path.join(ROOT, "bench", "bvh_bench.cc")]
    for m in MODULES:
        for f in sorted(os.listdir(os.path.join(ROOT, m))):
            if f.endswith(".cc") and not f.endswith("_test.cc"):
                sources.append(os.path.join(ROOT, m, f))
    subprocess.run(["g++", "-std=c++20", "-O2", "-I", ROOT, "-o", BENCH] + sources, check=True)
    subprocess.run(["cc", "-O2", "-Wall", "-o", TIMEIT, os.path.join(ROOT, "bench", "timeit.c")],
                   check=True)


def timed(argv, out):
    p = subprocess.run([TIMEIT, "-o", out] + argv, capture_output=True, text=True)
    if p.returncode != 0:
        sys.exit("bench: %s: %s" % (" ".join(argv), p.stderr.strip()))
    wall, peak_kb = p.stdout.split()
    return float(wall), int(peak_kb) * 1024


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--dir", default=None, help="where to write (default: a temporary folder)")
    ap.add_argument("--cycles", default="1000,10000,100000")
    a = ap.parse_args()
    build()
    cycles = [int(c) for c in a.cycles.split(",")]
    scratch = tempfile.mkdtemp(prefix="kickpose-bvh-bench-", dir=a.dir)
    try:
        rows = []
        for n in cycles:
            source = os.path.join(scratch, "source.bvh")
            timed([BENCH, "bvh", str(n)], source)
            size = {"bvh": os.path.getsize(source)}
            contenders = {
                "bvh": [BENCH, "bvh", str(n)],
                "copy": ["cat", source],
                "poses": [BENCH, "poses", str(n)],
            }
            walls = {k: [] for k in contenders}
            peaks = {k: 0 for k in contenders}
            names = list(contenders)
            for r in range(a.runs):
                for i in range(len(names)):
                    k = names[(i + r) % len(names)]
                    out = os.path.join(scratch, "out-%s" % k)
                    wall, peak = timed(contenders[k], out)
                    size.setdefault(k, os.path.getsize(out))
                    os.remove(out)
                    walls[k].append(wall)
                    peaks[k] = max(peaks[k], peak)
            size["copy"] = size["bvh"]
            os.remove(source)
            med = {k: statistics.median(v) for k, v in walls.items()}
            rows.append((n, size, med, walls, peaks))
            print("%d cycles (%d frames):" % (n, 20 * n + 1))
            for k in names:
                print("  %-6s %12d bytes  %8.4f s (%.4f to %.4f)  %8.1f MB/s  peak %6d KiB" % (
                    k, size[k], med[k], min(walls[k]), max(walls[k]), size[k] / med[k] / 1e6,
                    peaks[k] // 1024))
            bvh_tp = size["bvh"] / med["bvh"]
            print("  BVH throughput: %.2f x the copy's, %.2f x the pose files'" % (
                bvh_tp / (size["copy"] / med["copy"]), bvh_tp / (size["poses"] / med["poses"])))
        first, last = rows[0], rows[-1]
        print("peak memory of the BVH writer from %d to %d cycles: %d KiB to %d KiB (x %.3f) while "
              "the file grows x %.0f" % (
                  first[0], last[0], first[4]["bvh"] // 1024, last[4]["bvh"] // 1024,
                  last[4]["bvh"] / first[4]["bvh"], last[1]["bvh"] / first[1]["bvh"]))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    main()
