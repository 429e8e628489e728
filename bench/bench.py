#!/usr/bin/env python3
"""How the console program's cost grows with its work, beside the floor of copying the same bytes.

    python3 bench/bench.py [--runs N] [--dir DIR] [--sizes 1000,100000,1000000]

Builds the console program with the `native` preset, then measures, alternating the contenders round
by round and taking the median of each:

  1. the small run: kickpose writing the default set into a fresh folder, against `cp` copying the same
     six files into a fresh folder;
  2. long animations (20 frames per cycle): kickpose against `cat` writing the same number of bytes
     from an existing file into a fresh file; wall time, throughput, time per key and its growth;
  3. peak resident memory of each long run, and per key.

Every file is flushed to disk by kickpose before it is renamed into place; `cp` and `cat` leave their
bytes in the page cache.  So beside the plain floors the same commands followed by `sync FILE...`
are measured, and kickpose is also run with fsync made a no-op (bench/nofsync.c, preloaded).

Prints figures and ratios; asserts nothing about time.  Needs python3, cmake, g++, coreutils.
"""
import argparse
import os
import platform
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "native")
KICKPOSE = os.path.join(BUILD, "kickpose")
SHIM = os.path.join(BUILD, "bench", "libnofsync.so")
TIMEIT = os.path.join(BUILD, "bench", "timeit")
COPYFLOOR = os.path.join(BUILD, "bench", "copyfloor")
SET = ["swim.pz2", "swim.rsr", "swim_lFin.pz2", "swim_lFin.rsr", "swim_rFin.pz2", "swim_rFin.rsr"]
POSES = {"swim.pz2": 2, "swim_lFin.pz2": 3, "swim_rFin.pz2": 3}  # pose file: its keyed tracks
KEY_MARK = b"\r\n\t\t\t\tsl  1\r\n"  # ends every keyframe; a rest channel's bare key has none
FRAMES_PER_CYCLE = 20
OTHERS = []  # (program, name): other builds of kickpose run beside it in the small run (--also)


def sh(argv):
    subprocess.run(argv, cwd=ROOT, check=True)


def build():
    if os.geteuid() == 0:
        sh(["bash", "scripts/install-deps.sh"])
    sh(["cmake", "--preset", "native"])
    sh(["cmake", "--build", "--preset", "native", "--target", "kickpose"])
    os.makedirs(os.path.dirname(SHIM), exist_ok=True)
    sh(["cc", "-O2", "-shared", "-fPIC", "-o", SHIM, os.path.join(ROOT, "bench", "nofsync.c")])
    sh(["cc", "-O2", "-Wall", "-o", TIMEIT, os.path.join(ROOT, "bench", "timeit.c")])
    sh(["cc", "-O2", "-Wall", "-pthread", "-o", COPYFLOOR, os.path.join(ROOT, "bench", "copyfloor.c")])


# ---- One measured run: some commands one after another, timed as one by bench/timeit.c.

def timed(commands, env=None):
    """Runs each (argv, stdout_path) in turn; returns wall seconds and the largest peak RSS in bytes."""
    argv = [TIMEIT]
    for cmd, out_path in commands:
        if len(argv) > 1:
            argv.append(";")
        if out_path:
            argv += ["-o", out_path]
        argv += cmd
    p = subprocess.run(argv, capture_output=True, text=True, env=env)
    if p.returncode != 0:
        sys.exit(f"bench: {' '.join(argv)}: {p.stderr.strip()}")
    wall, peak_kb = p.stdout.split()
    return float(wall), int(peak_kb) * 1024


class Contender:
    """A way of writing the bytes into a fresh folder: commands(folder) gives what to run."""

    def __init__(self, name, commands, env=None):
        self.name, self.commands, self.env = name, commands, env
        self.walls, self.peaks = [], []

    def wall(self):
        return statistics.median(self.walls)

    def spread(self, scale=1):
        return f"{min(self.walls) * scale:.4g} to {max(self.walls) * scale:.4g}"

    def peak(self):
        return max(self.peaks)


def alternate(contenders, rounds, scratch):
    """Runs every contender once per round, the order rotated each round, each into a new folder
    that is deleted right after."""
    for r in range(rounds):
        for i in range(len(contenders)):
            c = contenders[(i + r) % len(contenders)]
            fresh = os.path.join(scratch, f"run-{r}-{i}")
            os.mkdir(fresh)
            wall, peak = timed(c.commands(fresh), c.env)
            shutil.rmtree(fresh)
            c.walls.append(wall)
            c.peaks.append(peak)


def kickpose_cmd(cycles):
    return lambda d: [([KICKPOSE, "--frames-per-cycle", str(FRAMES_PER_CYCLE), "--cycles", str(cycles),
                        os.path.join(d, "swim.pz2")], None)]


def no_fsync_env():
    env = dict(os.environ)
    env["LD_PRELOAD"] = SHIM
    return env


def kickpose_pair(cycles):
    return [Contender("kickpose", kickpose_cmd(cycles)),
            Contender("kickpose, no flush to disk", kickpose_cmd(cycles), no_fsync_env())]


# ---- The work of a run: bytes and keys of a written set.

def count_keys(path):
    keys, tail = 0, b""
    with open(path, "rb") as f:
        while chunk := f.read(1 << 22):
            block = tail + chunk
            keys += block.count(KEY_MARK)
            # Keep the last bytes that could begin a mark cut by the chunk's end, none of a counted one.
            cut = max(len(block) - (len(KEY_MARK) - 1), block.rfind(KEY_MARK) + len(KEY_MARK))
            tail = block[cut:]
    return keys


def write_reference_set(cycles, folder):
    """Writes the set once; returns its paths, total bytes, keys and the keys of its largest track."""
    os.mkdir(folder)
    timed(kickpose_cmd(cycles)(folder))
    paths = [os.path.join(folder, n) for n in SET]
    total = sum(os.path.getsize(p) for p in paths)
    per_file = {n: count_keys(os.path.join(folder, n)) for n in POSES}
    # The tracks of one pose file share their marks, so they hold equally many keys.
    largest = max(per_file[n] // POSES[n] for n in POSES)
    return paths, total, sum(per_file.values()), largest


# ---- The machine.

def machine(scratch):
    def first(path, key):
        with open(path) as f:
            for line in f:
                if line.startswith(key):
                    return line.split(":", 1)[1].strip()
        return "?"
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    fs = subprocess.run(["df", "-T", "-h", scratch], capture_output=True, text=True).stdout.splitlines()[-1].split()
    return [
        ("CPU", first("/proc/cpuinfo", "model name")),
        ("nproc", str(os.cpu_count())),
        ("memory", first("/proc/meminfo", "MemTotal")),
        ("kernel", platform.release()),
        ("temp dir", f"{scratch}: {fs[1]} on {fs[0]}, {fs[4]} free"),
        ("build", "native preset (RelWithDebInfo: -O2 -g), " + compiler),
        ("commit", subprocess.run(["git", "log", "-1", "--format=%h %s"], cwd=ROOT, capture_output=True,
                                  text=True).stdout.strip() or "?"),
    ]


def mb_s(nbytes, seconds):
    return nbytes / seconds / 1e6


# ---- The three measurements.

def small_run(scratch, rounds):
    ref = os.path.join(scratch, "small-ref")
    paths, total, _, _ = write_reference_set(1, ref)
    kp, kp_nosync = kickpose_pair(1)
    cp = Contender("cp", lambda d: [(["cp"] + paths + [d], None)])
    cp_sync = Contender("cp + sync", lambda d: [(["cp"] + paths + [d], None),
                                                (["sync"] + [os.path.join(d, n) for n in SET], None)])
    # The copy floor of equal durability: one process, each file and then the folder flushed, the
    # flushes one after another (kickpose's way) or overlapped.
    floors = [Contender(f"copy floor, {what}", lambda d, m=mode: [([COPYFLOOR, m, d] + paths, None)])
              for mode, what in (("serial", "flushes in turn"),
                                 ("threads", "flushes at once from threads"),
                                 ("early", "writeback started early, then flushes in turn"),
                                 ("both", "writeback started early, then flushes at once"))]
    others = [Contender(name, lambda d, b=binary: [([b, os.path.join(d, "swim.pz2")], None)])
              for binary, name in OTHERS]
    everyone = [kp, kp_nosync] + others + [cp, cp_sync] + floors
    alternate(everyone, rounds, scratch)
    shutil.rmtree(ref)

    floor = floors[0]
    print(f"\n## 1. Small run: the default set (six files, {total} bytes), median of {rounds}\n")
    print("| contender | wall ms | runs from, to (ms) | vs cp | vs cp + sync | vs copy floor (serial) |")
    print("|---|---:|---:|---:|---:|---:|")
    for c in everyone:
        print(f"| {c.name} | {c.wall() * 1e3:.2f} | {c.spread(1e3)} | {c.wall() / cp.wall():.2f} x | "
              f"{c.wall() / cp_sync.wall():.2f} x | {c.wall() / floor.wall():.2f} x |")


def long_runs(scratch, sizes, rounds_for):
    rows = []
    for cycles in sizes:
        ref = os.path.join(scratch, f"long-ref-{cycles}")
        paths, total, keys, largest = write_reference_set(cycles, ref)
        free = shutil.disk_usage(scratch).free
        if free < 2 * total + (1 << 30):
            shutil.rmtree(ref)
            print(f"\nbench: skipping {cycles} cycles: {free} bytes free, {2 * total} needed")
            continue
        # cat's source: one existing file of the same number of bytes, the set itself end to end.
        src = os.path.join(scratch, f"long-src-{cycles}")
        with open(src, "wb") as out:
            for p in paths:
                with open(p, "rb") as f:
                    shutil.copyfileobj(f, out, 1 << 22)
        shutil.rmtree(ref)

        kp, kp_nosync = kickpose_pair(cycles)
        others = [Contender(name, lambda d, b=binary: [([b, "--frames-per-cycle", str(FRAMES_PER_CYCLE),
                                                          "--cycles", str(cycles),
                                                          os.path.join(d, "swim.pz2")], None)])
                  for binary, name in OTHERS]
        cat = Contender("cat", lambda d: [(["cat", src], os.path.join(d, "out"))])
        cat_sync = Contender("cat + sync", lambda d: [(["cat", src], os.path.join(d, "out")),
                                                      (["sync", os.path.join(d, "out")], None)])
        rounds = rounds_for(cycles)
        alternate([kp, kp_nosync, cat, cat_sync] + others, rounds, scratch)
        os.remove(src)
        rows.append((cycles, total, keys, largest, rounds, kp, kp_nosync, cat, cat_sync, *others))

    print(f"\n## 2. Long animations ({FRAMES_PER_CYCLE} frames per cycle): wall time and throughput, medians\n")
    print("| cycles | bytes | keys | runs | contender | wall s | runs from, to (s) | MB/s | % of cat MB/s "
          "| % of cat + sync MB/s |")
    print("|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|")
    for cycles, total, keys, _, rounds, *cs in rows:
        cat, cat_sync = cs[2], cs[3]
        for c in cs:
            print(f"| {cycles} | {total} | {keys} | {rounds} | {c.name} | {c.wall():.4f} | {c.spread()} | "
                  f"{mb_s(total, c.wall()):.0f} | {100 * cat.wall() / c.wall():.0f} % | "
                  f"{100 * cat_sync.wall() / c.wall():.0f} % |")

    print("\n### Time per key and its growth from one size to the next\n")
    print("Whole run divided by its keys, and the added time of the added keys (the start-up and the")
    print("fixed files of a run left out), for kickpose, kickpose without the flush, and cat's bytes.\n")
    print("| cycles | contender | ns/key | growth | added ns per added key | growth |")
    print("|---:|---|---:|---:|---:|---:|")
    for i in range(3):
        prev = None
        for cycles, _, keys, _, _, *cs in rows:
            wall = cs[i].wall()
            per_key = wall / keys * 1e9
            added, cells = None, ["", "", ""]
            if prev:
                added = (wall - prev[0]) / (keys - prev[1]) * 1e9
                cells = [f"{per_key / prev[2]:.2f} x", f"{added:.1f}",
                         f"{added / prev[3]:.2f} x" if prev[3] else ""]
            print(f"| {cycles} | {cs[i].name} | {per_key:.1f} | {cells[0]} | {cells[1]} | {cells[2]} |")
            prev = (wall, keys, per_key, added)

    print("\n## 3. Peak resident memory of the long runs (largest of the runs)\n")
    print("| cycles | keys | largest track keys | kickpose peak KiB | bytes per key | no flush peak KiB | cat peak KiB |")
    print("|---:|---:|---:|---:|---:|---:|---:|")
    for cycles, _, keys, largest, _, kp, kp_nosync, cat, *_ in rows:
        print(f"| {cycles} | {keys} | {largest} | {kp.peak() / 1024:.0f} | {kp.peak() / keys:.3f} | "
              f"{kp_nosync.peak() / 1024:.0f} | {cat.peak() / 1024:.0f} |")
    if len(rows) >= 2:
        first, last = rows[0], rows[-1]
        print(f"\nfrom {first[0]} to {last[0]} cycles: keys x {last[2] / first[2]:.0f}, "
              f"largest track x {last[3] / first[3]:.0f}, kickpose peak x {last[5].peak() / first[5].peak():.3f}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--runs", type=int, help="rounds for every measurement (default: 21 small, 11/7/5 long)")
    ap.add_argument("--dir", default=os.path.join(ROOT, "build", "bench-tmp"),
                    help="scratch folder, on the file system to measure (default build/bench-tmp)")
    ap.add_argument("--sizes", default="1000,100000,1000000", help="cycles of the long runs")
    ap.add_argument("--no-build", action="store_true", help="use the kickpose already built")
    ap.add_argument("--small-only", action="store_true", help="only the small run")
    ap.add_argument("--also", action="append", default=[], metavar="PROGRAM=NAME",
                    help="another build of kickpose to run beside it in the small run")
    args = ap.parse_args()

    for also in args.also:
        program, _, name = also.partition("=")
        OTHERS.append((os.path.abspath(program), name or program))
    if not args.no_build:
        build()
    scratch = os.path.abspath(args.dir)
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    try:
        print("# kickpose benchmark\n")
        for k, v in machine(scratch):
            print(f"- {k}: {v}")
        default_long = {1000: 11, 100000: 7}
        small_run(scratch, args.runs or 21)
        if args.small_only:
            return
        long_runs(scratch, [int(x) for x in args.sizes.split(",")],
                  lambda n: args.runs or default_long.get(n, 5))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
