#!/usr/bin/env python3
"""The glTF file checked and read back by other programs, against the motion file of the same run.

    gltf_readback_test.py KICKPOSE validator NODE NODE_MODULES
    gltf_readback_test.py KICKPOSE three NODE NODE_MODULES
    gltf_readback_test.py KICKPOSE blender BLENDER

For each row of a table of settings the console program writes a set with its motion file and its
glTF file (--bvh --glb).  Khronos's validator must find no error and no warning in the glTF file;
three.js's GLTFLoader (under node) and Blender's glTF importer must put every joint, at each frame of
a table, where forward kinematics of the motion file puts it (its offsets and channels, written in
the motion file's test), in metres.

Exits 77 (skipped) when the tool is not installed.
"""
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "bvh"))
import bvh_readback_test as bvhcheck  # noqa: E402  (the motion file's parser and kinematics)

# name, the console's settings
CASES = [
    ("defaults", []),
    ("the modified flutter, smooth", ["--kick", "modified", "--curve", "smooth", "--cycles", "2"]),
    ("the frog kick", ["--kick", "frog", "--frames-per-cycle", "40", "--cycles", "2"]),
    ("the dolphin kick, knee and ankle", ["--kick", "dolphin", "--knee", "45", "--ankle", "20"]),
    ("the flutter kick, knee and ankle", ["--knee", "25", "--ankle", "15", "--cycles", "2"]),
    ("a cut run", ["--cycles", "2", "--omit-start", "1", "--omit-end", "3", "--hip-forward",
                   "30", "--hip-backward", "20", "--fin-bend", "41"]),
    ("W 2", ["--frames-per-cycle", "2", "--cycles", "3"]),
    ("W 30", ["--frames-per-cycle", "30", "--cycles", "2", "--omit-start", "1"]),
    ("W 0", ["--frames-per-cycle", "0", "--cycles", "3"]),
    ("W -1", ["--frames-per-cycle", "-1", "--cycles", "3"]),
    ("zero cycles", ["--cycles", "0"]),
    ("travelling at 1.2 m/s, looped", ["--speed", "1.2", "--loop", "--cycles", "2"]),
]
FPS = 30
TOLERANCE = 1e-4  # metres; the readers work in 32-bit floats


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def frames_to_check(n):
    """The frames compared: the first 40, the middle and the last two."""
    return sorted({f for f in list(range(min(n, 40))) + [n // 2, n - 2, n - 1] if 0 <= f < n})


def run_case(kickpose, name, args, work):
    folder = os.path.join(work, re.sub(r"\W+", "-", name))
    os.makedirs(folder)
    main = os.path.join(folder, "swim.pz2")
    p = subprocess.run([kickpose, "--bvh", "--glb"] + args + [main], capture_output=True,
                       text=True)
    if p.returncode != 0:
        fail("%s: kickpose exit %d: %s%s" % (name, p.returncode, p.stdout, p.stderr))
    glb = os.path.join(folder, "swim.glb")
    with open(glb, "rb") as f:
        data = f.read()
    magic, version, length = struct.unpack_from("<4sII", data)
    if magic != b"glTF" or version != 2 or length != len(data):
        fail("%s: header %r %r %r for %d bytes" % (name, magic, version, length, len(data)))
    joints, frames, _, motion = bvhcheck.parse_bvh(os.path.join(folder, "swim.bvh"))
    expect = {}
    for f in frames_to_check(frames):
        row, col, values = motion[f], 0, {}
        root_place = row[0:3]
        for j in joints:
            values[j["name"]] = {}
            for ch in j["channels"]:
                if ch.endswith("rotation"):
                    values[j["name"]][ch[0]] = row[col]
                col += 1
        heads, _ = bvhcheck.expected_places(joints, root_place, values)
        expect[f] = {n: [v / 100 for v in p] for n, p in heads.items()}  # cm to metres
    return glb, frames, expect


def near(a, b):
    return all(abs(x - y) <= TOLERANCE for x, y in zip(a, b))


def compare(reader, name, expect, got, back=lambda p: p):
    for f, want in expect.items():
        places = got[str(f)]
        for joint, at in want.items():
            if joint not in places:
                fail("%s: %s has no joint %s (%s)" % (name, reader, joint, sorted(places)))
            if not near(back(places[joint]), at):
                fail("%s: frame %d: %s puts %s at %r, the motion file at %r" % (
                    name, f, reader, joint, back(places[joint]), at))


def check_validator(node, modules, cases):
    p = subprocess.run([node, os.path.join(HERE, "gltf_node_read.mjs"), modules, "validate"] +
                       [c[1] for c in cases], capture_output=True, text=True)
    if p.returncode != 0:
        fail("glTF-Validator: node exit %d:\n%s%s" % (p.returncode, p.stdout[-3000:],
                                                     p.stderr[-3000:]))
    for (name, _, _, _), report in zip(cases, json.loads(p.stdout)):
        issues = report["issues"]
        if issues["numErrors"] or issues["numWarnings"]:
            fail("%s: the validator finds %d errors, %d warnings: %s" % (
                name, issues["numErrors"], issues["numWarnings"],
                json.dumps(issues["messages"][:10])))
        print("ok  %s: valid (%d infos, %d hints)" % (name, issues["numInfos"],
                                                      issues["numHints"]))


def check_three(node, modules, cases):
    for name, glb, frames, expect in cases:
        p = subprocess.run([node, os.path.join(HERE, "gltf_node_read.mjs"), modules, "three",
                            str(FPS), ",".join(str(f) for f in expect), glb],
                           capture_output=True, text=True)
        if p.returncode != 0:
            fail("%s: three.js's GLTFLoader: node exit %d:\n%s%s" % (
                name, p.returncode, p.stdout[-3000:], p.stderr[-3000:]))
        got = json.loads(p.stdout)[0]
        anims = got["animations"]
        if [a["name"] for a in anims] != ["swim"] or \
                abs(anims[0]["duration"] - (frames - 1) / FPS) > 1e-5 or \
                any(k != frames for k in anims[0]["keys"]):
            fail("%s: three.js reads the animations %r (%d frames)" % (name, anims, frames))
        materials = sorted(m["material"] for m in got["meshes"])
        if materials != sorted(["suit", "glove", "mask", "glass", "tank", "valve", "fin"]):
            fail("%s: three.js reads the meshes %r" % (name, got["meshes"]))
        compare("three.js", name, expect, got["frames"])
        print("ok  %s: %d frames of %d read by three.js" % (name, len(expect), frames))


def blender_env():
    """The environment for Blender: its Python finds its home from the first Python on PATH, so
    the folder of this test's own interpreter (a Python installed apart from the system's, such as
    pyenv's) is taken off PATH, and Blender's Python keeps the system's modules (numpy)."""
    own = os.path.dirname(os.path.realpath(sys.executable))
    env = dict(os.environ)
    if not own.startswith("/usr/"):
        env["PATH"] = os.pathsep.join(d for d in env.get("PATH", "").split(os.pathsep)
                                      if os.path.realpath(d) != own)
    return env


def check_blender(blender, cases):
    env = blender_env()
    for name, glb, frames, expect in cases:
        out = glb + ".json"
        p = subprocess.run([blender, "-b", "--factory-startup", "--python-exit-code", "1",
                            "--python", os.path.join(HERE, "blender_read.py"), "--", glb,
                            str(FPS), ",".join(str(f) for f in expect), out],
                           capture_output=True, text=True, env=env)
        if p.returncode != 0:
            fail("%s: blender exit %d:\n%s%s" % (name, p.returncode, p.stdout[-3000:],
                                                 p.stderr[-3000:]))
        with open(out) as f:
            got = json.load(f)
        if got["keys"] != frames:
            fail("%s: Blender keyed %d frames of %d" % (name, got["keys"], frames))
        # Blender's place (x, y, z) is the file's (x, z, -y).
        compare("Blender", name, expect, got["frames"], lambda p: [p[0], p[2], -p[1]])
        print("ok  %s: %d frames of %d read by Blender" % (name, len(expect), frames))


def main():
    kickpose, reader = sys.argv[1], sys.argv[2]
    tool = shutil.which(sys.argv[3]) if len(sys.argv) > 3 else None
    modules = sys.argv[4] if len(sys.argv) > 4 else ""
    if reader == "blender":
        if not tool:
            print("SKIP: blender is not installed")
            return SKIP
    else:
        package = "gltf-validator" if reader == "validator" else "three"
        if not tool or not os.path.isfile(os.path.join(modules, package, "package.json")):
            print("SKIP: node or %s (npm) is not installed" % package)
            return SKIP
    with tempfile.TemporaryDirectory() as work:
        cases = [(name,) + run_case(kickpose, name, args, work) for name, args in CASES]
        if reader == "validator":
            check_validator(tool, modules, cases)
        elif reader == "three":
            check_three(tool, modules, cases)
        else:
            check_blender(tool, cases)
    return 0


if __name__ == "__main__":
    sys.exit(main())
