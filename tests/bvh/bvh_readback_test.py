#!/usr/bin/env python3
"""The motion file read back by other programs, against the pose files of the same run.

    bvh_readback_test.py KICKPOSE blender BLENDER
    bvh_readback_test.py KICKPOSE three NODE NODE_MODULES

For each row of a table of settings the console program writes a set with its motion file
(--bvh).  The pose files' keys (the .pz2 text parsed here) are played as Poser plays them, and the
joints are placed by the motion file's offsets and channel order alone, by forward kinematics
written here; the program named then reads the motion file and must put the feet, the fin blades'
tips and the head (joint and top) at the same places at every frame: on the keys and between them.
The motion file's own numbers are also checked against the keys played.

Exits 77 (skipped) when the reader is not installed.
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))

# name, the console's settings
CASES = [
    ("defaults", []),
    ("worked example", ["--cycles", "2", "--omit-start", "1", "--omit-end", "3", "--hip-forward",
                        "30", "--hip-backward", "20", "--fin-bend", "41"]),
    ("negative angles", ["--cycles", "2", "--hip-forward", "-35", "--hip-backward", "-15",
                         "--fin-bend", "-50"]),
    ("zero cycles", ["--cycles", "0"]),
    ("every quarter left off", ["--omit-start", "2", "--omit-end", "2"]),
    ("last quarters left off", ["--cycles", "1", "--omit-start", "3", "--omit-end", "3"]),
    ("wavelength under 8", ["--frames-per-cycle", "6", "--cycles", "3", "--omit-end", "1"]),
    ("wavelength 2: keys sharing frames", ["--frames-per-cycle", "2", "--cycles", "2"]),
    ("odd frames, thirds", ["--frames-per-cycle", "30", "--cycles", "2", "--omit-start", "1"]),
    ("the frog kick", ["--kick", "frog", "--frames-per-cycle", "40", "--cycles", "2"]),
    ("the modified flutter, smooth", ["--kick", "modified", "--curve", "smooth", "--cycles", "2"]),
    ("the dolphin kick, knee and ankle", ["--kick", "dolphin", "--knee", "45", "--ankle", "20"]),
    ("the flutter kick, knee and ankle, smooth", ["--knee", "25", "--ankle", "15", "--curve", "smooth",
                                                 "--cycles", "2"]),
    ("the frog kick, quarters left off, a short cycle", ["--kick", "frog", "--frames-per-cycle", "6",
                                                         "--cycles", "3", "--omit-start", "1",
                                                         "--omit-end", "2"]),
]

# The joints whose places are compared: joint heads, and the End Sites at the tips.
HEADS = ["head", "rFoot", "lFoot", "rFinBlade1", "lFinBlade1"]
TIPS = ["head", "rFinBlade2", "lFinBlade2"]  # End Site of each
TOLERANCE = 0.01  # cm; the file's angles carry 4 decimals, the readers compute in 32-bit floats


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


# ---- The pose files: actor -> channel -> keys (frame, angle) in file order.

def parse_pz2(path):
    actors = {}
    actor = channel = None
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    for line in text.split("\r\n"):
        m = re.match(r"^actor (\S+):1$", line)
        if m:
            actor = actors.setdefault(m.group(1), {})
            continue
        m = re.match(r"^\t\t(rotate[XYZ]|translate[XYZ]) \w+$", line)
        if m and actor is not None:
            channel = actor.setdefault(m.group(1), [])
            continue
        m = re.match(r"^\t\t\t\tk  (-?\d+)  (-?\d+)$", line)
        if m and channel is not None:
            channel.append((int(m.group(1)), int(m.group(2))))
    return actors


def play(keys, f):
    """The channel's value at frame f as Poser plays the keys: sorted by frame (the last key of a
    frame counts), straight between, held before the first and after the last; 0 with no key."""
    counted = {}
    for frame, angle in keys:  # file order: a later key of the same frame replaces an earlier one
        counted[frame] = angle
    if not counted:
        return 0.0
    frames = sorted(counted)
    if f <= frames[0]:
        return float(counted[frames[0]])
    if f >= frames[-1]:
        return float(counted[frames[-1]])
    for a, b in zip(frames, frames[1:]):
        if a <= f <= b:
            return counted[a] + (counted[b] - counted[a]) * (f - a) / (b - a)
    raise AssertionError("unreachable")


# ---- The motion file's hierarchy: offsets and channel order, parsed plainly.

def parse_bvh(path):
    with open(path, "rb") as f:
        raw = f.read()
    if b"\n" in raw.replace(b"\r\n", b""):
        fail(path + ": a line end other than CR LF")
    lines = raw.decode("ascii").split("\r\n")
    joints = []  # dicts: name, parent, offset, channels, end
    stack = []
    i = 0
    while lines[i].strip() != "MOTION":
        words = lines[i].split()
        if words[:1] in (["ROOT"], ["JOINT"]):
            joints.append({"name": words[1], "parent": stack[-1] if stack else None,
                           "offset": None, "channels": None, "end": None})
            stack.append(len(joints) - 1)
        elif words[:2] == ["End", "Site"]:
            offset = lines[i + 2].split()
            if offset[0] != "OFFSET":
                fail("End Site without OFFSET")
            joints[stack[-1]]["end"] = [float(v) for v in offset[1:4]]
            i += 3  # {, OFFSET, }
        elif words[:1] == ["OFFSET"]:
            joints[stack[-1]]["offset"] = [float(v) for v in words[1:4]]
        elif words[:1] == ["CHANNELS"]:
            joints[stack[-1]]["channels"] = words[2:]
        elif words == ["}"]:
            stack.pop()
        i += 1
    frames = int(lines[i + 1].split(":")[1])
    frame_time = float(lines[i + 2].split(":")[1])
    motion = [[float(v) for v in l.split()] for l in lines[i + 3:] if l]
    return joints, frames, frame_time, motion


def matmul(a, b):
    return [[sum(a[r][k] * b[k][c] for k in range(4)) for c in range(4)] for r in range(4)]


def translate(v):
    return [[1, 0, 0, v[0]], [0, 1, 0, v[1]], [0, 0, 1, v[2]], [0, 0, 0, 1]]


def rotate(axis, degrees):
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    if axis == "X":
        return [[1, 0, 0, 0], [0, c, -s, 0], [0, s, c, 0], [0, 0, 0, 1]]
    if axis == "Y":
        return [[c, 0, s, 0], [0, 1, 0, 0], [-s, 0, c, 0], [0, 0, 0, 1]]
    return [[c, -s, 0, 0], [s, c, 0, 0], [0, 0, 1, 0], [0, 0, 0, 1]]


def apply(m, v):
    return [sum(m[r][k] * (v[k] if k < 3 else 1) for k in range(4)) for r in range(3)]


def expected_places(joints, root_place, values):
    """World places of every joint's head and End Site, by forward kinematics: a joint's matrix is
    its parent's, moved by its offset, turned by its channels in their order."""
    mats, heads, tips = [], {}, {}
    for j in joints:
        m = translate(root_place) if j["parent"] is None else matmul(mats[j["parent"]],
                                                                       translate(j["offset"]))
        for ch in j["channels"]:
            if ch.endswith("rotation"):
                m = matmul(m, rotate(ch[0], values[j["name"]].get(ch[0], 0.0)))
        mats.append(m)
        heads[j["name"]] = apply(m, [0, 0, 0])
        if j["end"] is not None:
            tips[j["name"]] = apply(m, j["end"])
    return heads, tips


def near(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def run_case(kickpose, name, args, work):
    folder = os.path.join(work, re.sub(r"\W+", "-", name))
    os.makedirs(folder)
    main = os.path.join(folder, "swim.pz2")
    p = subprocess.run([kickpose, "--bvh"] + args + [main], capture_output=True, text=True)
    if p.returncode != 0:
        fail("%s: kickpose exit %d: %s%s" % (name, p.returncode, p.stdout, p.stderr))
    m = re.search(r"They are (-?\d+) frames? long", p.stdout)
    length = int(m.group(1)) if m else None
    bvh = os.path.join(folder, "swim.bvh")
    joints, frames, frame_time, motion = parse_bvh(bvh)
    want_frames = length if length is not None and length >= 1 else 1
    if frames != want_frames or len(motion) != frames:
        fail("%s: %d frames, %d motion lines; the message says %r" % (name, frames, len(motion),
                                                                        length))
    if abs(frame_time - 1 / 30) > 1e-6:
        fail("%s: frame time %r" % (name, frame_time))

    body = parse_pz2(main)
    fins = {"l": parse_pz2(os.path.join(folder, "swim_lFin.pz2")),
            "r": parse_pz2(os.path.join(folder, "swim_rFin.pz2"))}

    def keys_of(joint, axis):
        m = re.match(r"^([lr])FinBlade([12])$", joint)
        actor = fins[m.group(1)].get("finblade" + m.group(2), {}) if m else body.get(joint, {})
        return actor.get("rotate" + axis, [])

    root = joints[0]
    if root["offset"] != [0, 0, 0]:
        fail("%s: the ROOT's OFFSET is %r" % (name, root["offset"]))
    expect = []  # per frame: (heads, tips)
    root_place = motion[0][0:3]
    if root_place[0] != 0 or root_place[2] != 0 or root_place[1] <= 0:
        fail("%s: the hip is at %r" % (name, root_place))
    for f in range(frames):
        values = {j["name"]: {a: play(keys_of(j["name"], a), f) for a in "XYZ"} for j in joints}
        # The file's own numbers: the root's place the same at every frame, each angle the keys'.
        col = 0
        for j in joints:
            for ch in j["channels"]:
                got = motion[f][col]
                want = root_place["XYZ".index(ch[0])] if ch.endswith("position") else \
                    values[j["name"]][ch[0]]
                if abs(got - want) > 0.00005 + 1e-9:
                    fail("%s: frame %d, %s %s is %r, the pose files give %r" % (
                        name, f, j["name"], ch, got, want))
                col += 1
        expect.append(expected_places(joints, root_place, values))
    return bvh, joints, expect


def check_blender(blender, cases):
    for name, bvh, joints, expect in cases:
        out = bvh + ".json"
        p = subprocess.run([blender, "-b", "--factory-startup", "--python-exit-code", "1",
                            "--python", os.path.join(HERE, "blender_read.py"), "--", bvh, out],
                           capture_output=True, text=True)
        if p.returncode != 0:
            fail("%s: blender exit %d:\n%s%s" % (name, p.returncode, p.stdout[-3000:],
                                                 p.stderr[-3000:]))
        with open(out) as f:
            got = json.load(f)
        if got["frame_end"] - got["frame_start"] + 1 != len(expect):
            fail("%s: Blender made %d frames of %d" % (name, got["frame_end"] - got["frame_start"]
                                                      + 1, len(expect)))
        if abs(got["fps"] / got["fps_base"] - 30) > 0.001:
            fail("%s: Blender plays it at %r frames a second" % (name, got["fps"] / got["fps_base"]))
        # Blender's place (x, y, z) is the file's (-x, z, y).
        back = lambda p: [-p[0], p[2], p[1]]
        for f, (heads, tips) in enumerate(expect):
            bones = got["frames"][str(f)]
            for j in HEADS:
                if not near(back(bones[j][0]), heads[j]):
                    fail("%s: frame %d: Blender puts %s at %r, the poses at %r" % (
                        name, f, j, back(bones[j][0]), heads[j]))
            for j in TIPS:
                if not near(back(bones[j][1]), tips[j]):
                    fail("%s: frame %d: Blender puts the tip of %s at %r, the poses at %r" % (
                        name, f, j, back(bones[j][1]), tips[j]))
        print("ok  %s: %d frames read by Blender" % (name, len(expect)))


def check_three(node, modules, cases):
    p = subprocess.run([node, os.path.join(HERE, "three_read.mjs"), modules] +
                       [bvh for _, bvh, _, _ in cases], capture_output=True, text=True)
    if p.returncode != 0:
        fail("three.js's BVHLoader: node exit %d:\n%s%s" % (p.returncode, p.stdout[-3000:],
                                                            p.stderr[-3000:]))
    for (name, bvh, joints, expect), got in zip(cases, json.loads(p.stdout)):
        # The loader's bones: each joint, each End Site after its joint's children.
        names = [n for n in got["names"] if n != "ENDSITE"]
        if names != [j["name"] for j in joints]:
            fail("%s: three.js has the joints %r" % (name, names))
        if len(got["frames"]) != len(expect):
            fail("%s: three.js has %d frames of %d" % (name, len(got["frames"]), len(expect)))
        for t, i in zip(got["times"], range(len(expect))):
            if abs(t - i / 30) > 1e-4:
                fail("%s: frame %d at %r s" % (name, i, t))
        index = {}
        for i, n in enumerate(got["names"]):
            if n != "ENDSITE":
                index[n] = i
        for f, (heads, tips) in enumerate(expect):
            places = got["frames"][f]
            for j in HEADS:
                if not near(places[index[j]], heads[j]):
                    fail("%s: frame %d: three.js puts %s at %r, the poses at %r" % (
                        name, f, j, places[index[j]], heads[j]))
            for j in TIPS:
                # A leaf's End Site is the bone right after it.
                tip = places[index[j] + 1]
                if got["names"][index[j] + 1] != "ENDSITE" or not near(tip, tips[j]):
                    fail("%s: frame %d: three.js puts the tip of %s at %r, the poses at %r" % (
                        name, f, j, tip, tips[j]))
        print("ok  %s: %d frames read by three.js" % (name, len(expect)))


def main():
    kickpose, reader = sys.argv[1], sys.argv[2]
    if reader == "blender":
        blender = shutil.which(sys.argv[3]) if len(sys.argv) > 3 else None
        if not blender:
            print("SKIP: blender is not installed")
            return SKIP
    else:
        node = shutil.which(sys.argv[3]) if len(sys.argv) > 3 else None
        modules = sys.argv[4] if len(sys.argv) > 4 else ""
        if not node or not os.path.isfile(os.path.join(modules, "three", "package.json")):
            print("SKIP: node or three.js (npm) is not installed")
            return SKIP
    with tempfile.TemporaryDirectory() as work:
        cases = []
        for name, args in CASES:
            bvh, joints, expect = run_case(kickpose, name, args, work)
            cases.append((name, bvh, joints, expect))
        if reader == "blender":
            check_blender(blender, cases)
        else:
            check_three(node, modules, cases)
    return 0


if __name__ == "__main__":
    sys.exit(main())
