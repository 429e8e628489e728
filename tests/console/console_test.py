#!/usr/bin/env python3
"""The console program run as a user runs it: from the command line, and at a terminal."""
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

KICKPOSE = None  # set from argv

SIX = ["swim.pz2", "swim.rsr", "swim_lFin.pz2", "swim_lFin.rsr", "swim_rFin.pz2", "swim_rFin.rsr"]
DONE = ("I have made the movie pose files. They are {} frames long. When applying them, make sure that "
        "the current animation length is set long enough, counting from the frame that Poser is looking "
        "at when you apply the poses.")
DEFAULT_TRACKS = """rThigh: (0, 25) (10, -25) (20, 25)
lThigh: (0, -25) (10, 25) (20, -25)
left finblade1: (0, 20) (2, -20) (10, -20) (12, 20) (20, 20)
left finblade2: (0, 20) (2, -20) (10, -20) (12, 20) (20, 20)
left finblade: (0, 40) (2, -40) (10, -40) (12, 40) (20, 40)
right finblade1: (0, -20) (2, 20) (10, 20) (12, -20) (20, -20)
right finblade2: (0, -20) (2, 20) (10, 20) (12, -20) (20, -20)
right finblade: (0, -40) (2, 40) (10, 40) (12, -40) (20, -40)
length: 21 frames
"""


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
SVG = "{http://www.w3.org/2000/svg}"


def run(args, cwd, stdin=subprocess.DEVNULL):
    return subprocess.run([KICKPOSE] + args, cwd=cwd, stdin=stdin, capture_output=True, text=True, timeout=60)


def keys_of(pz2_bytes, actor):
    """The (frame, angle) keys of an actor's channel, read back from a pose file."""
    text = pz2_bytes.decode("ascii")
    start = text.index("actor " + actor + ":1\r\n")
    end = text.index("\r\n\t}\r\n", start)
    return [(int(f), int(a)) for f, a in re.findall(r"\t\t\t\tk  (-?\d+)  (-?\d+)\r\n\t\t\t\tsl", text[start:end])]


def read(path):
    with open(path, "rb") as f:
        return f.read()


class CommandLine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def test_default_run_writes_the_six_files(self):
        os.makedirs(os.path.join(self.dir, "out"))
        r = run(["out/swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, DONE.format(21) + "\n")
        out = os.path.join(self.dir, "out")
        self.assertEqual(sorted(os.listdir(out)), sorted(SIX))
        sizes = {n: os.path.getsize(os.path.join(out, n)) for n in SIX}
        self.assertEqual((sizes["swim.pz2"], sizes["swim_lFin.pz2"], sizes["swim_rFin.pz2"]), (8549, 1035, 1038))
        thumbs = {read(os.path.join(out, n)) for n in SIX if n.endswith(".rsr")}
        self.assertEqual(len(thumbs), 1)
        self.assertEqual(thumbs.pop()[:4], b"\x00\x00\x01\x00")  # a resource fork: data at offset 256
        body = read(os.path.join(out, "swim.pz2"))
        self.assertEqual(keys_of(body, "rThigh"), [(0, 25), (10, -25), (20, 25)])
        self.assertNotIn(b"\n", body.replace(b"\r\n", b""))

    def test_options_reach_the_files_as_the_dry_run_shows_them(self):
        opts = ["--cycles", "2", "--frames-per-cycle=20", "--omit-start", "1", "--omit-end=3",
                "--hip-forward", "-30", "--hip-backward", "20", "--fin-bend=-41"]
        dry = run(opts + ["--dry-run", "swim.pz2"], self.dir)
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertEqual(os.listdir(self.dir), [])  # a dry run writes nothing
        tracks = dict(line.split(": ", 1) for line in dry.stdout.splitlines())
        self.assertEqual(tracks["rThigh"], "(0, 0) (5, -20) (15, 30) (20, 0)")
        self.assertEqual(tracks["length"], "21 frames")

        r = run(opts + ["swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, DONE.format(21) + "\n")
        files = {"": read(os.path.join(self.dir, "swim.pz2")),
                 "left": read(os.path.join(self.dir, "swim_lFin.pz2")),
                 "right": read(os.path.join(self.dir, "swim_rFin.pz2"))}
        for name, line in tracks.items():
            if name == "length":
                continue
            side, _, actor = name.rpartition(" ")
            got = " ".join("(%d, %d)" % k for k in keys_of(files[side], actor))
            self.assertEqual(got, line, name)

    def test_dry_run_of_the_defaults(self):
        r = run(["--dry-run"], self.dir)
        self.assertEqual((r.returncode, r.stdout), (0, DEFAULT_TRACKS))

    def test_fin_paths_can_be_chosen(self):
        os.makedirs(os.path.join(self.dir, "fins"))
        r = run(["--left-fin", "fins/L.pz2", "--right-fin=fins/R.PZ2", "swim.PZ2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["fins", "swim.PZ2", "swim.rsr"])
        self.assertEqual(sorted(os.listdir(os.path.join(self.dir, "fins"))), ["L.pz2", "L.rsr", "R.PZ2", "R.rsr"])
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "fins", "R.PZ2")), 1038)

    def test_bad_input_says_what_and_writes_nothing(self):
        cases = [
            (["--cycles", "x", "s.pz2"], "--cycles takes the number of swim cycles, a whole number: 'x' is not"),
            (["--omit-start", "7", "s.pz2"], "these settings cannot be used: The number of quarters of a cycle "
                                             "left off the start must be a whole number from 0 to 4"),
            (["--frames-per-cycle", "999999999", "s.pz2"], "frames per swim cycle must be a whole number"),
            (["--fin-bend=-2147483648", "s.pz2"], "fin blade bending must be a whole number"),
            (["--wobble", "s.pz2"], "unknown option '--wobble'"),
            (["s.pz2", "--cycles"], "option '--cycles' needs a value"),
            (["swim.pz"], 'filename should end in ".pz2": swim.pz'),
            ([".pz2"], 'filename should end in ".pz2": .pz2'),
            (["x" * 600 + ".pz2"], "the path is too long"),
            (["x" * 505 + ".pz2"], "path too long: The path is too long for the fin pose files"),
            (["--left-fin", "y" * 520, "s.pz2"], "the path is too long"),
            (["--plot", "chart.png", "s.pz2"], "--plot takes a file name ending in \".svg\": 'chart.png'"),
            (["--plot=", "s.pz2"], "option '--plot' needs a file path"),
            (["--plot", "c.svg", "--omit-start", "5", "s.pz2"], "these settings cannot be used: The number of quarters"),
            (["--plot", "c.svg", "--omit-start", "5", "--dry-run"], "these settings cannot be used: The number of quarters"),
            (["--plot", "c.svg", "swim.pz"], 'filename should end in ".pz2": swim.pz'),
            (["--png-thumbnails", "--right-fin", "R.PNG", "s.pz2"], "the PNG thumbnail of 'R.PNG' would replace"),
            (["--png-thumbnails=yes", "s.pz2"], "option '--png-thumbnails' takes no value"),
        ]
        for args, message in cases:
            with self.subTest(args=args[:3]):
                r = run(args, self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(os.listdir(self.dir), [])

    def test_a_failed_write_names_the_file_and_keeps_what_was_there(self):
        with open(os.path.join(self.dir, "swim.pz2"), "wb") as f:
            f.write(b"an earlier pose")
        os.makedirs(os.path.join(self.dir, "swim.rsr", "inside"))  # the thumbnail's path is taken by a folder
        r = run(["swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("I could not write the file swim.rsr: ", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(read(os.path.join(self.dir, "swim.pz2")), b"an earlier pose")
        self.assertEqual(sorted(os.listdir(self.dir)), ["swim.pz2", "swim.rsr"])

        r = run(["no/such/folder/swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("I could not write the file no/such/folder/swim.rsr: No such file or directory", r.stderr)

    def test_png_thumbnails_and_chart_beside_the_set(self):
        os.makedirs(os.path.join(self.dir, "out"))
        opts = ["--cycles", "3", "--hip-forward", "-30"]
        r = run(["--png-thumbnails", "--plot", "out/swim.svg"] + opts + ["out/swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, DONE.format(61) + "\n")
        pngs = ["swim.png", "swim_lFin.png", "swim_rFin.png"]
        out = os.path.join(self.dir, "out")
        self.assertEqual(sorted(os.listdir(out)), sorted(SIX + pngs + ["swim.svg"]))
        images = {read(os.path.join(out, n)) for n in pngs}
        self.assertEqual(len(images), 1)
        png = images.pop()
        self.assertEqual(png[:8], PNG_SIGNATURE)
        self.assertEqual(png[12:26], b"IHDR\x00\x00\x00\x5b\x00\x00\x00\x5b\x08\x02")  # 91 x 91, 8-bit RGB
        # The chart of the set is the dry run's chart of the same settings, angles as magnitudes.
        dry = run(["--dry-run", "--plot", "dry.svg"] + opts, self.dir)
        self.assertEqual(dry.returncode, 0, dry.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["dry.svg", "out"])
        self.assertEqual(read(os.path.join(self.dir, "dry.svg")), read(os.path.join(out, "swim.svg")))

    def test_the_windows_set_stays_six_files_without_the_option(self):
        r = run(["--plot", "c.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX + ["c.svg"]))

    def test_a_png_that_cannot_be_written_stops_the_set_after_its_rsr(self):
        os.makedirs(os.path.join(self.dir, "swim_lFin.png", "inside"))
        r = run(["--png-thumbnails", "--plot", "c.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("I could not write the file swim_lFin.png: ", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["swim.png", "swim.pz2", "swim.rsr", "swim_lFin.png", "swim_lFin.rsr"])

    def test_a_chart_that_cannot_be_written_is_reported(self):
        r = run(["--dry-run", "--plot", "no/such/c.svg"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("a file could not be written: I could not write the file no/such/c.svg: "
                      "No such file or directory", r.stderr)
        r = run(["--plot", "no/such/c.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 1)
        self.assertIn("I could not write the file no/such/c.svg: No such file or directory", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX))  # the set itself is complete

    def test_without_main_and_terminal_shows_the_usage(self):
        r = run([], self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("Usage: kickpose [options] MAIN.pz2", r.stderr)
        self.assertEqual(os.listdir(self.dir), [])

    def test_help_and_version(self):
        r = run(["--help"], self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertIn("--frames-per-cycle N", r.stdout)
        r = run(["--version"], self.dir)
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"^kickpose \d+\.\d+\.\d+\n$")


def ticks(element, cls):
    """The (number, x or y) of the axis labels of a class within element, by number."""
    return sorted((int(t.text), float(t.get("x" if cls == "xtick" else "y")))
                  for t in element.iter(SVG + "text") if t.get("class") == cls)


def affine(pairs):
    """Slope and offset of the line through the first and last of (value, coordinate) pairs."""
    (v0, c0), (v1, c1) = pairs[0], pairs[-1]
    slope = (c1 - c0) / (v1 - v0)
    return slope, c0 - slope * v0


class Chart(unittest.TestCase):
    """The chart of a run, read back as XML: every key of every track, in order, where its axes say."""

    CASES = [
        ([], [0, 5, 10, 15, 20]),
        (["--cycles", "2", "--omit-start", "1", "--omit-end", "3", "--hip-forward", "30",
          "--hip-backward", "20", "--fin-bend", "41"], [0, 5, 10, 15, 20]),
        (["--cycles", "10"], list(range(0, 201, 5))),
        (["--frames-per-cycle", "2"], [0, 1, 2]),
        (["--frames-per-cycle", "5", "--omit-start", "1"], [0, 1, 2, 4]),
        (["--frames-per-cycle", "0"], [0]),
        (["--frames-per-cycle", "-20", "--cycles", "2"], [-40, -35, -30, -25, -20, -15, -10, -5, 0]),
        (["--cycles", "0"], [0]),
        (["--omit-end", "-5"], [0, 5, 10, 15, 20, 25, 30]),
        (["--cycles", "-1"], []),
        (["--cycles", "40"], None),  # too many marks and keys to draw them
    ]

    def chart(self, opts):
        with tempfile.TemporaryDirectory() as d:
            r = run(["--dry-run", "--plot", "c.svg"] + opts, d)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(os.listdir(d), ["c.svg"])
            lines = {name: rest.strip() for name, _, rest in (line.partition(":") for line in r.stdout.splitlines())}
            return ET.parse(os.path.join(d, "c.svg")).getroot(), lines

    def test_tracks_axes_and_quarter_marks(self):
        for opts, quarter_frames in self.CASES:
            with self.subTest(opts=opts):
                svg, lines = self.chart(opts)
                self.assertEqual(svg.tag, SVG + "svg")
                keys = {name: [tuple(map(int, k.split(", "))) for k in re.findall(r"\((-?\d+, -?\d+)\)", line)]
                        for name, line in lines.items() if name != "length"}
                title = svg.find(SVG + "title").text
                self.assertIn("no keyframes" if lines["length"].startswith("none") else
                              "length " + lines["length"], title)
                self.assertEqual(len(keys), 8)

                sx, ox = affine(ticks(svg, "xtick"))
                self.assertGreater(sx, 0)
                panels = [g for g in svg.iter(SVG + "g") if g.get("class") == "panel"]
                self.assertEqual([g.get("data-panel") for g in panels], ["thighs", "fin blades"])
                drawn = []
                for g, names in zip(panels, [{"rThigh", "lThigh"},
                                             {"left finblade1,left finblade2", "left finblade",
                                              "right finblade1,right finblade2", "right finblade"}]):
                    polylines = [p for p in g.iter(SVG + "polyline") if p.get("class") == "track"]
                    self.assertEqual({p.get("data-tracks") for p in polylines}, names)
                    self.assertEqual(len(polylines), len(names))
                    own = ticks(g, "ytick")  # each panel has its own scale of degrees
                    sy, _ = affine(own)
                    self.assertLess(sy, 0)
                    for p in polylines:
                        tracks = p.get("data-tracks").split(",")
                        drawn += tracks
                        for other in tracks[1:]:
                            self.assertEqual(keys[other], keys[tracks[0]])
                        expected = keys[tracks[0]]
                        points = [tuple(map(float, xy.split(","))) for xy in p.get("points").split()]
                        self.assertEqual(len(points), len(expected), tracks)
                        if not points:
                            continue
                        oy = points[0][1] - sy * expected[0][1]
                        for (x, y), (frame, angle) in zip(points, expected):
                            self.assertAlmostEqual(x, sx * frame + ox, delta=0.15, msg=(tracks, frame))
                            self.assertAlmostEqual(y, sy * angle + oy, delta=0.15, msg=(tracks, angle))
                        # the degree labels sit on their grid lines' baselines, a few pixels below them
                        for value, label_y in own:
                            self.assertTrue(0 <= label_y - (sy * value + oy) < 8, (tracks, value))
                        self.assertEqual("marker-mid" in p.attrib, quarter_frames is not None)
                self.assertEqual(sorted(drawn), sorted(keys))

                found = set()
                for path in svg.iter(SVG + "path"):
                    if "quarter" in (path.get("class") or ""):
                        found |= {round((float(x) - ox) / sx) for x in re.findall(r"M(-?[\d.]+) ", path.get("d"))}
                self.assertEqual(sorted(found), quarter_frames or [])


class Terminal(unittest.TestCase):
    """Answers the questions through a pseudo-terminal, as a person at the keyboard would."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        pid, self.fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.dir)
                os.execv(KICKPOSE, [KICKPOSE])
            finally:
                os._exit(127)
        self.pid = pid
        self.screen = ""

    def tearDown(self):
        try:
            os.kill(self.pid, 9)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(self.pid, 0)
        except ChildProcessError:
            pass
        os.close(self.fd)
        self.tmp.cleanup()

    def expect(self, text, timeout=20):
        deadline = time.time() + timeout
        while text not in self.screen:
            left = deadline - time.time()
            if left <= 0:
                self.fail("waited for %r; the screen holds:\n%s" % (text, self.screen))
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096).decode()
                except OSError:
                    chunk = ""
                if not chunk:
                    self.fail("the program ended while waiting for %r; the screen holds:\n%s" % (text, self.screen))
                self.screen += chunk
        self.screen = self.screen[self.screen.index(text) + len(text):]

    def type(self, line):
        os.write(self.fd, (line + "\r").encode())

    def status(self):
        _, status = os.waitpid(self.pid, 0)
        return os.waitstatus_to_exitcode(status)

    def test_asks_the_windows_questions_and_writes_the_set(self):
        self.expect("file to write movie pose to? ")
        self.type("")  # nothing proposed yet: asked again
        self.expect("a file name is needed")
        self.expect("file to write movie pose to? ")
        self.type("swim.PZ2")
        self.expect("file to write left fin's movie pose to? [swim_lFin.pz2] ")
        self.type("")
        self.expect("file to write right fin's movie pose to? [swim_rFin.pz2] ")
        self.type("")
        self.expect("I need this information. All the numbers must be integers.")
        self.expect("frames per swim cycle? [20] ")
        self.type("ten")
        self.expect("'ten' is not a whole number")
        self.expect("frames per swim cycle? [20] ")
        self.type("10")
        prompts = ["how many swim cycles? [1] ",
                   "how many quarters of a cycle do you want left off the start? (0 to 3) [0] ",
                   "how many quarters of a cycle do you want left off the end? (0 to 3) [0] ",
                   "angle for extreme forward hip bending? (degrees) [25] ",
                   "angle for extreme backward hip bending? (degrees) [25] ",
                   "angle for extreme fin blade bending? (degrees) [40] "]
        answers = ["2", "", "", "-30", "", ""]
        for prompt, answer in zip(prompts, answers):
            self.expect(prompt)
            self.type(answer)
        self.expect(DONE.format(21))
        self.assertEqual(self.status(), 0)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         sorted(["swim.PZ2", "swim.rsr", "swim_lFin.pz2", "swim_lFin.rsr",
                                 "swim_rFin.pz2", "swim_rFin.rsr"]))
        body = read(os.path.join(self.dir, "swim.PZ2"))
        self.assertEqual(keys_of(body, "rThigh"), [(0, 30), (5, -25), (10, 30), (15, -25), (20, 30)])

    def test_an_existing_file_is_replaced_only_when_the_user_agrees(self):
        with open(os.path.join(self.dir, "old.pz2"), "wb") as f:
            f.write(b"keep me")
        self.expect("file to write movie pose to? ")
        self.type("old.pz2")
        self.expect("old.pz2 already exists. Do you want to replace it? (y/n) [n] ")
        self.type("")
        self.expect("file to write movie pose to? ")
        self.type("new.pz2")
        self.expect("left fin's movie pose to? [new_lFin.pz2] ")
        os.write(self.fd, b"\x04")  # end of input: the command is cancelled
        self.expect("input ended; nothing was written")
        self.assertEqual(self.status(), 1)
        self.assertEqual(os.listdir(self.dir), ["old.pz2"])
        self.assertEqual(read(os.path.join(self.dir, "old.pz2")), b"keep me")

    def test_end_of_input_in_the_settings_writes_nothing(self):
        self.expect("file to write movie pose to? ")
        self.type("a.pz2")
        self.expect("[a_lFin.pz2] ")
        self.type("")
        self.expect("[a_rFin.pz2] ")
        self.type("")
        self.expect("frames per swim cycle? [20] ")
        self.type("12")
        self.expect("how many swim cycles? [1] ")
        os.write(self.fd, b"\x04")
        self.expect("input ended; nothing was written")
        self.assertEqual(self.status(), 1)
        self.assertEqual(os.listdir(self.dir), [])


if __name__ == "__main__":
    KICKPOSE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
