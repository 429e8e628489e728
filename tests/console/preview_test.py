#!/usr/bin/env python3
"""The console program's --preview: the animated side view written as a user asks for it, and played
in a real browser (headless Chromium, when it is installed and starts)."""
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zlib

KICKPOSE = None  # set from argv
SVG = "{http://www.w3.org/2000/svg}"
SIX = ["swim.pz2", "swim.rsr", "swim_lFin.pz2", "swim_lFin.rsr", "swim_rFin.pz2", "swim_rFin.rsr"]
# Pictures of the browser test, kept for a look: beside the test's working folder.
SHOTS = os.path.join(os.getcwd(), "preview-screenshots")


def run(args, cwd):
    return subprocess.run([KICKPOSE] + args, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=60)


def tracks_of(dry_run_stdout):
    """The key tracks printed by --dry-run, by name: lists of (frame, angle)."""
    tracks = {}
    for line in dry_run_stdout.splitlines():
        name, _, rest = line.partition(": ")
        if name != "length":
            tracks[name] = [(int(f), int(a)) for f, a in re.findall(r"\((-?\d+), (-?\d+)\)", rest)]
    return tracks


def angle_at(keys, frame):
    """The angle Poser plays at a frame: straight between keys, held before the first and after the last."""
    if frame <= keys[0][0]:
        return keys[0][1]
    for (f0, a0), (f1, a1) in zip(keys, keys[1:]):
        if f0 <= frame <= f1:
            return a0 + (a1 - a0) * (frame - f0) / (f1 - f0)
    return keys[-1][1]


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG, unfiltered."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    i, idat = 8, b""
    while i < len(data):
        n, kind = struct.unpack(">I4s", data[i:i + 8])
        body = data[i + 8:i + 8 + n]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        i += 12 + n
    raw = zlib.decompress(idat)
    bpp = 3 if colour == 2 else 4
    stride = width * bpp
    rows, prev, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                pa, pb, pc = abs(b - c), abs(a - c), abs(a + b - 2 * c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def box(rows, cx, cy, r):
    """The grey levels of the pixels within r of (cx, cy)."""
    return [sum(rows[y][x]) / 3 for y in range(round(cy) - r, round(cy) + r + 1)
            for x in range(round(cx) - r, round(cx) + r + 1)]


class Preview(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_dry_run_writes_the_preview_alone_and_beside_the_chart(self):
        r = run(["--dry-run", "--preview", "swim.svg"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.listdir(self.dir), ["swim.svg"])
        root = ET.parse(os.path.join(self.dir, "swim.svg")).getroot()
        self.assertEqual(root.tag, SVG + "svg")
        self.assertEqual(root.find(SVG + "title").text, "Flutter kick preview: 21 frames at 30 fps, looping")
        turns = {g.get("data-track"): g for g in root.iter(SVG + "g") if g.get("class") == "turn"}
        self.assertEqual(sorted(turns), ["lFoot", "lShin", "lThigh", "left finblade1", "left finblade2", "rFoot",
                                         "rShin", "rThigh", "right finblade1", "right finblade2"])
        # The thighs hold the keys the dry run prints, at their frames over the 21 frames of the loop, each
        # angle turning the part up toward his back (counterclockwise on the screen, so negated).
        tracks = tracks_of(r.stdout)
        for name in ("rThigh", "lThigh", "left finblade1", "right finblade2"):
            anim = turns[name].find(SVG + "animateTransform")
            values = [float(v) for v in anim.get("values").split(";")]
            times = [float(t) * 21 for t in anim.get("keyTimes").split(";")]
            self.assertEqual(values[:-1], [-a for _, a in tracks[name]], name)
            self.assertEqual([round(t, 3) for t in times[:-1]], [f for f, _ in tracks[name]], name)
            self.assertEqual((times[-1], values[-1]), (21, values[-2]), name)

        r = run(["--dry-run", "--plot", "c.svg", "--preview", "p.svg", "--cycles", "3"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["c.svg", "p.svg", "swim.svg"])
        self.assertIn("61 frames", ET.parse(os.path.join(self.dir, "p.svg")).getroot().find(SVG + "title").text)

    def test_the_preview_follows_a_complete_set(self):
        out = os.path.join(self.dir, "out")
        os.mkdir(out)
        r = run(["--plot", "c.svg", "--preview", "p.svg", "out/swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(out)), sorted(SIX))
        self.assertEqual(sorted(os.listdir(self.dir)), ["c.svg", "out", "p.svg"])

        # The preview is a file of the set: when it cannot be written, no file of the set is.
        r = run(["--preview", "no/such/p.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("I could not write the file no/such/p.svg: No such file or directory", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["c.svg", "out", "p.svg"])
        r = run(["--dry-run", "--plot", "c2.svg", "--preview", "no/such/p.svg"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(sorted(os.listdir(self.dir)), ["c.svg", "out", "p.svg"])

    def test_bad_preview_paths_are_refused_before_anything_is_written(self):
        cases = [
            (["--preview", "p.png", "--dry-run"], "--preview takes a file name ending in \".svg\": 'p.png'"),
            (["--preview=", "--dry-run"], "option '--preview' needs a file path"),
            (["--preview", "a.SVG", "--plot", "a.svg", "--dry-run"], "--preview and --plot name the same file"),
            # A dry run's two pictures are a set of their own, checked as the set's files are.
            (["--plot", "c.svg", "--preview", "./c.svg", "--dry-run"], "Two files of the set would be the same file"),
            # With the set, the preview is one of its files: checked with the others.
            (["--preview", "f.svg", "--right-fin", "f.svg", "s.pz2"], "Two files of the set would be the same file"),
            (["--plot", "c.svg", "--preview", "./c.svg", "s.pz2"], "Two files of the set would be the same file"),
            (["--preview", "p.svg", "--omit-start", "5", "--dry-run"], "these settings cannot be used"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run(args, self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(os.listdir(self.dir), [])


def chromium():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser(unittest.TestCase):
    """Headless Chromium plays the preview: pictures of given moments show the legs where the tracks put
    them.  The moment is set through the document's animation clock (a page holding the picture pauses
    it at that time), since a virtual time budget alone lands a varying time after the clock starts."""

    WIDTH, HEIGHT = 1060, 390  # the side view, and the view from above beside it

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        self.browser = chromium()
        if not self.browser:
            self.skipTest("Chromium is not installed")
        # A still picture first: when it cannot be rendered, Chromium cannot start here.
        still = os.path.join(self.dir, "still.svg")
        with open(still, "w") as f:
            f.write('<svg xmlns="http://www.w3.org/2000/svg" width="640" height="350">'
                    '<rect width="640" height="350" fill="white"/><rect x="10" y="10" width="20" height="20"/></svg>')
        try:
            png = self.shoot(still, 100, "still.png")
        except (OSError, subprocess.SubprocessError) as e:
            self.skipTest("Chromium does not start: %s" % e)
        if not os.path.exists(png):
            self.skipTest("Chromium does not render a page here")

    def tearDown(self):
        self.tmp.cleanup()

    def shoot(self, svg, ms, name):
        """A screenshot of the page (or picture) svg after ms milliseconds of its virtual time."""
        png = os.path.join(self.dir, name)
        args = [self.browser, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + os.path.join(self.dir, "profile-" + name), "--hide-scrollbars",
                "--window-size=%d,%d" % (self.WIDTH, self.HEIGHT), "--virtual-time-budget=%d" % ms,
                "--screenshot=" + png, "file://" + svg]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium refuses to run as root inside its sandbox
        subprocess.run(args, capture_output=True, timeout=120)
        return png

    def test_the_legs_move_as_the_tracks_say(self):
        # 120 frames a cycle: a quarter is a second, so the frames shown stay clear of the start-up jitter.
        svg = os.path.join(self.dir, "swim.svg")
        r = run(["--dry-run", "--frames-per-cycle", "120", "--preview", svg], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        lthigh = tracks_of(r.stdout)["lThigh"]
        root = ET.parse(svg).getroot()
        self.assertEqual((root.get("width"), root.get("height")), (str(self.WIDTH), str(self.HEIGHT)))
        near = next(g for g in root.iter(SVG + "g") if g.get("class") == "leg near")
        hip = [float(v) for v in re.fullmatch(r"translate\((\S+) (\S+)\)", near.get("transform")).groups()]
        leg = sum(float(re.fullmatch(r"M0 0H(\S+)", p.get("d")).group(1))
                  for p in near.iter(SVG + "path") if p.get("class") in ("thigh", "shin"))

        # Quarter 1 (frame 30: the legs level) and quarter 2 (frame 60: the near leg up), a second apart.
        os.makedirs(SHOTS, exist_ok=True)
        moments = []
        with open(svg, encoding="utf-8") as f:
            picture = f.read().split("?>", 1)[1]
        for frame in (30, 60):
            page = os.path.join(self.dir, "frame%d.html" % frame)
            with open(page, "w", encoding="utf-8") as f:
                f.write('<!DOCTYPE html><html><head><meta charset="utf-8"></head><body style="margin:0">' + picture +
                        '<script>const s = document.querySelector("svg"); s.pauseAnimations();'
                        ' s.setCurrentTime(%d / 30);</script></body></html>' % frame)
            png = self.shoot(page, 500, "frame%d.png" % frame)
            self.assertTrue(os.path.exists(png), "no screenshot at frame %d" % frame)
            shutil.copy(png, SHOTS)
            a = math.radians(angle_at(lthigh, frame))
            ankle = (hip[0] + leg * math.cos(a), hip[1] - leg * math.sin(a))  # a positive angle: up
            moments.append((frame, ankle, read_png(png)))
        self.assertEqual([angle_at(lthigh, f) for f, _, _ in moments], [0, 25])
        for frame, ankle, (width, height, rows) in moments:
            self.assertEqual((width, height), (self.WIDTH, self.HEIGHT))
            for other, other_ankle, (_, _, other_rows) in moments:
                if other == frame:
                    continue
                here = box(rows, *ankle, 3)
                there = box(other_rows, *ankle, 3)
                self.assertLess(max(here), 110, "the near foot is not at %s at frame %d" % (ankle, frame))
                self.assertGreater(min(there), 235, "%s is not clear at frame %d" % (ankle, other))


if __name__ == "__main__":
    KICKPOSE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
