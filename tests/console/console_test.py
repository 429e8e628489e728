#!/usr/bin/env python3
"""The console program run as a user runs it: from the command line, and at a terminal."""
import contextlib
import fcntl
import gzip
import os
import pty
import re
import resource
import select
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

KICKPOSE = None  # set from argv
GOLDEN = None  # the golden files' folder (tests/data), set from argv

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


def keys_of(pz2_bytes, actor, channel=None):
    """The (frame, angle) keys of an actor's channel (its only keyed one, or the one named), read back
    from a pose file."""
    text = pz2_bytes.decode("ascii")
    start = text.index("actor " + actor + ":1\r\n")
    end = text.index("\r\n\t}\r\n", start)
    if channel:
        start = text.index("\t\t" + channel + " ", start, end)
        end = text.index("\r\n\t\t\t}\r\n", start)
    return [(int(f), int(a)) for f, a in re.findall(r"\t\t\t\tk  (-?\d+)  (-?\d+)\r\n\t\t\t\tsl", text[start:end])]


def tracks_of(dry_run_stdout):
    """The key tracks printed by --dry-run, by name in their order: lists of (frame, angle)."""
    tracks = {}
    for line in dry_run_stdout.splitlines():
        name, _, rest = line.partition(": ")
        if name != "length":
            tracks[name] = [(int(f), int(a)) for f, a in re.findall(r"\((-?\d+), (-?\d+)\)", rest)]
    return tracks


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(folder):
    """What a folder holds, each entry's bytes (a folder: None), with the subfolders' entries."""
    found = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            found[os.path.relpath(os.path.join(root, d), folder)] = None
        for f in files:
            path = os.path.join(root, f)
            found[os.path.relpath(path, folder)] = ("-> " + os.readlink(path)) if os.path.islink(path) else read(path)
    return found


def put_old_set(folder, names=SIX):
    for n in names:
        with open(os.path.join(folder, n), "wb") as f:
            f.write(b"old " + n.encode())


@contextlib.contextmanager
def small_tmpfs(test):
    """A 256 KiB tmpfs mounted at the test's folder "small" while the block runs; the test is skipped
    where none can be mounted."""
    if os.geteuid() != 0:
        test.skipTest("mounting a tmpfs needs root")
    small = os.path.join(test.dir, "small")
    os.mkdir(small)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", small]).returncode != 0:
        test.skipTest("cannot mount a tmpfs here")
    try:
        yield small
    finally:
        subprocess.run(["umount", small])


def temporaries(folder):
    return [n for n in os.listdir(folder) if n.startswith(".kickpose-unfinished-")]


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
        for n in SIX:  # byte for byte the golden files
            self.assertTrue(read(os.path.join(out, n)) == read(os.path.join(GOLDEN, "default", n)), n)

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

    def test_the_kick_styles_reach_the_files_as_the_dry_run_shows_them(self):
        # The flutter kick with its knee and ankle left at the kick's own, or given as 0, is the default set.
        for args in (["--kick", "flutter"], ["--knee", "0", "--ankle=0", "--curve", "straight"]):
            r = run(["--dry-run"] + args, self.dir)
            self.assertEqual((r.returncode, r.stdout), (0, DEFAULT_TRACKS), args)
        # the options, the tracks beyond the seven's, what the completion message's second line names
        cases = [
            (["--kick", "frog"], ["rThigh rotateY", "rThigh rotateZ", "rShin", "rFoot", "lThigh rotateY",
                                  "lThigh rotateZ", "lShin", "lFoot"], "frog kick, knee 90\u00b0, ankle 30\u00b0"),
            (["--kick", "frog", "--ankle", "0", "--hip-backward", "0"], ["rShin", "lShin"],
             "frog kick, knee 90\u00b0"),
            (["--kick", "modified", "--curve", "smooth"], ["rShin", "rFoot", "lShin", "lFoot"],
             "modified flutter, knee 60\u00b0, ankle 15\u00b0, smooth"),
            (["--kick", "dolphin", "--knee", "0"], ["rFoot", "lFoot"], "dolphin kick, ankle 10\u00b0"),
            (["--knee", "20"], ["rShin", "lShin"], "flutter kick, knee 20\u00b0"),
        ]
        for args, extra, in_effect in cases:
            with self.subTest(args=args):
                r = run(["--dry-run", "--cycles", "2"] + args, self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                tracks = tracks_of(r.stdout)
                self.assertEqual(list(tracks)[8:], extra)
                out = os.path.join(self.dir, "out")
                os.makedirs(out, exist_ok=True)
                r = run(["--cycles", "2"] + args + ["out/swim.pz2"], self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual(r.stdout, DONE.format(41) + "\nIn effect: " + in_effect + ".\n")
                body = read(os.path.join(out, "swim.pz2"))
                for name in ["rThigh", "lThigh"] + extra:
                    actor, _, channel = name.partition(" ")
                    self.assertEqual(keys_of(body, actor, channel or "rotateX"), tracks[name], name)
                fin = read(os.path.join(out, "swim_rFin.pz2"))
                self.assertEqual(keys_of(fin, "finblade"), tracks["right finblade"])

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
            (["--cycles", "63", "--omit-start", "3", "--frames-per-cycle", "34309705", "s.pz2"],
             "63 cycles of 34309705 frames reach frame 2161511415, and every frame must lie from"),
            (["--wobble", "s.pz2"], "unknown option '--wobble'"),
            (["--cycles", "9" * 5000, "s.pz2"], "'" + "9" * 60 + "'... is out of range"),
            (["--" + "w" * 5000, "s.pz2"], "unknown option '--" + "w" * 58 + "'...\n"),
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
            (["--bvh=1", "s.pz2"], "option '--bvh' takes no value"),
            (["--p2z", "--omit-start", "5", "s.pz2"], "these settings cannot be used: The number of quarters"),
            # a forgotten value does not make the next option a file name
            (["--left-fin", "--dry-run", "s.pz2"],
             "option '--left-fin' needs a file path, not the option '--dry-run'; write '--left-fin=--dry-run'"),
            (["--plot", "--preview", "p.svg", "s.pz2"], "option '--plot' needs a file path, not the option"),
            # the motion settings, refused with the core's messages
            (["--knee", "141", "s.pz2"],
             "--knee: The knee bend must be a whole number from 0 to 140 (degrees); 141 is outside that range"),
            (["--knee=-1", "--dry-run"], "The knee bend must be a whole number from 0 to 140 (degrees); -1 is"),
            (["--ankle", "46", "s.pz2"], "The ankle turn must be a whole number from 0 to 45 (degrees); 46 is"),
            (["--ankle", "x", "s.pz2"], "The ankle turn: 'x' is not a whole number"),
            (["--kick", "crawl", "s.pz2"],
             "--kick: The kick style must be flutter, modified, frog or dolphin; 'crawl' is none of them"),
            (["--curve", "round", "s.pz2"], "The curve must be straight or smooth; 'round' is none of them"),
            (["--kick"], "option '--kick' needs a value"),
            (["", "s.pz2"], "argument 1 is empty"),
            (["s.pz2", ""], "argument 2 is empty"),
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
        self.assertEqual(r.returncode, 2)
        self.assertIn("I cannot write the file swim.rsr: a folder stands there", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(read(os.path.join(self.dir, "swim.pz2")), b"an earlier pose")
        self.assertEqual(sorted(os.listdir(self.dir)), ["swim.pz2", "swim.rsr"])

    def test_a_folder_that_can_take_no_file_is_named_with_its_problem(self):
        # As an ordinary user: root's run is that of nobody (65534), the test's folder open to it.
        as_user = []
        if os.geteuid() == 0:
            if not shutil.which("setpriv"):
                self.skipTest("running as an ordinary user needs setpriv")
            as_user = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
            os.chmod(self.dir, 0o777)
        real = os.path.realpath(self.dir)
        os.mkdir(os.path.join(self.dir, "mine"))
        if as_user:
            os.chown(os.path.join(self.dir, "mine"), 65534, 65534)
        os.chmod(os.path.join(self.dir, "mine"), 0o555)
        with open(os.path.join(self.dir, "notes.txt"), "wb") as f:
            f.write(b"notes")
        cases = [
            ("no/such/folder/swim.pz2", "no/such/folder/swim.pz2: the folder no/such/folder does not exist"),
            ("mine/swim.pz2", "mine/swim.pz2: the folder " + real + "/mine is read-only; make it writable"),
            ("/etc/swim.pz2", "/etc/swim.pz2: the folder /etc belongs to root, and you may not write in it"),
            ("notes.txt/swim.pz2", "notes.txt/swim.pz2: " + real + "/notes.txt is a file, not a folder"),
        ]
        if os.path.isdir("/root") and os.stat("/root").st_uid == 0:
            cases.append(("/root/swim.pz2",
                          "/root/swim.pz2: the folder /root belongs to root, and you may not write in it"))
        before = snapshot(self.dir)
        for path, message in cases:
            with self.subTest(path=path):
                r = subprocess.run(as_user + [KICKPOSE, path], cwd=self.dir, capture_output=True, text=True,
                                   timeout=60)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("these files cannot be written: I cannot write the file " + message, r.stderr)
                self.assertIn("No file was written.", r.stderr)
                self.assertEqual(snapshot(self.dir), before)
        os.chmod(os.path.join(self.dir, "mine"), 0o755)

    def test_colliding_and_unusable_paths_are_refused_before_anything_is_written(self):
        put_old_set(self.dir)
        os.mkdir(os.path.join(self.dir, "somefolder"))
        same = "Two files of the set would be the same file:"
        cases = [
            (["--left-fin", "swim.pz2", "swim.pz2"], same,
             ["swim.pz2 (the main pose file)\nswim.pz2 (the left fin pose file)"]),
            (["--right-fin", "swim.pz2", "swim.pz2"], same,
             ["swim.pz2 (the main pose file)\nswim.pz2 (the right fin pose file)"]),
            (["--left-fin", "./swim.pz2", "swim.pz2"], same, ["swim.pz2\n./swim.pz2"]),
            (["--left-fin", "f.pz2", "--right-fin", "f.pz2", "swim.pz2"], same,
             ["f.pz2 (the left fin pose file)\nf.pz2 (the right fin pose file)"]),
            (["--left-fin", "swim.rsr", "swim.pz2"], same,
             ["swim.rsr (the main pose's thumbnail)\nswim.rsr (the left fin pose's thumbnail)"]),
            (["--left-fin", "c.svg", "--plot", "c.svg", "swim.pz2"], same,
             ["c.svg (the left fin pose file)\nc.svg (a file written with the set)"]),
            (["--left-fin", "somefolder/../swim_rFin.pz2", "swim.pz2"], same,
             ["somefolder/../swim_rFin.pz2\nswim_rFin.pz2"]),
            (["--png-thumbnails", "--left-fin", "swim.pz", "swim.pz2"], same, ["swim.png (the main pose's PNG thumbnail)\nswim.png (the left fin pose's PNG thumbnail)"]),
            (["--left-fin", "ab", "swim.pz2"], "I cannot write the file ab: the file name is too short", []),
            # Compressed poses: the same paths, the same checks (the thumbnail of B/r would be ./rsr).
            (["--p2z", "--right-fin", "somefolder/r", "swim.pz2"],
             "I cannot write the file somefolder/r: the file name is too short", []),
            (["--p2z", "--left-fin", "somefolder/ab", "swim.pz2"],
             "I cannot write the file somefolder/ab: the file name is too short", []),
            (["--p2z", "--left-fin", "somefolder/", "swim.pz2"],
             "I cannot write the file somefolder/: the path ends in a folder separator", []),
            (["--left-fin", "somefolder/", "swim.pz2"],
             "I cannot write the file somefolder/: the path ends in a folder separator", []),
            (["--left-fin", "somefolder", "swim.pz2"], "I cannot write the file somefolder: a folder stands there", []),
            (["--left-fin", "K.rsr", "swim.pz2"],
             "I cannot write the file K.rsr: the pose file and its thumbnail would be one file", []),
        ]
        before = snapshot(self.dir)
        for args, message, named in cases:
            with self.subTest(args=args):
                r = run(args, self.dir)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn("these files cannot be written: " + message, r.stderr)
                for text in named:
                    self.assertIn(text, r.stderr)
                self.assertEqual(r.stdout, "")
                self.assertEqual(snapshot(self.dir), before)

    def test_existing_targets_links_and_read_only_files(self):
        os.mkdir(os.path.join(self.dir, "real"))
        with open(os.path.join(self.dir, "real", "body.pz2"), "wb") as f:
            f.write(b"old body")
        os.chmod(os.path.join(self.dir, "real", "body.pz2"), 0o640)
        os.symlink("real/body.pz2", os.path.join(self.dir, "swim.pz2"))
        r = run(["swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(os.readlink(os.path.join(self.dir, "swim.pz2")), "real/body.pz2")
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "real", "body.pz2")), 8549)
        self.assertEqual(os.stat(os.path.join(self.dir, "real", "body.pz2")).st_mode & 0o777, 0o640)

        os.chmod(os.path.join(self.dir, "swim_rFin.rsr"), 0o444)
        before = snapshot(self.dir)
        r = run(["--cycles", "2", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("I cannot write the file swim_rFin.rsr: the file is read-only", r.stderr)
        self.assertEqual(snapshot(self.dir), before)

    def test_a_size_limit_is_an_ordinary_write_error(self):
        put_old_set(self.dir)
        before = snapshot(self.dir)
        limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, 64 * 1024))
        r = subprocess.run([KICKPOSE, "--cycles", "1000", "swim.pz2"], cwd=self.dir, capture_output=True, text=True,
                           timeout=60, preexec_fn=limit)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("I could not write the file swim.pz2: File too large", r.stderr)
        self.assertIn("No file of the set was replaced.", r.stderr)
        self.assertEqual(snapshot(self.dir), before)

    def test_a_signal_during_a_long_run_leaves_the_old_set_and_no_temporary_file(self):
        put_old_set(self.dir)
        before = snapshot(self.dir)
        # Every signal whose default ends the process, a real-time one among them, and those the system
        # raises for a fault, here sent by another process (kill -SEGV).  No core file is made.
        no_core = lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
        for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1,
                    signal.SIGUSR2, signal.SIGALRM, signal.SIGVTALRM, signal.SIGPROF, signal.SIGRTMIN + 3,
                    signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL, signal.SIGSEGV, signal.SIGSYS,
                    signal.SIGTRAP):
            with self.subTest(signal=signal.strsignal(sig)):
                p = subprocess.Popen([KICKPOSE, "--cycles", "3000000", "swim.pz2"], cwd=self.dir,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, preexec_fn=no_core)
                deadline = time.time() + 30
                while not temporaries(self.dir) and time.time() < deadline and p.poll() is None:
                    time.sleep(0.005)
                p.send_signal(sig)
                p.communicate(timeout=60)
                self.assertEqual(p.returncode, -sig)  # ended by the signal, as without a handler
                self.assertEqual(snapshot(self.dir), before)

    def test_as_the_first_process_of_a_container_sigterm_still_ends_the_run(self):
        # There a signal whose action is the default one does nothing; the run must stop all the same.
        put_old_set(self.dir)
        before = snapshot(self.dir)
        p = subprocess.Popen(["unshare", "--user", "--map-root-user", "--pid", "--fork", KICKPOSE, "--cycles",
                              "3000000", "swim.pz2"], cwd=self.dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.time() + 30
        while not temporaries(self.dir) and time.time() < deadline and p.poll() is None:
            time.sleep(0.005)
        if p.poll() is not None:
            self.skipTest("cannot start a process in a PID namespace of its own here: " + p.stderr.read().decode())
        with open("/proc/%d/task/%d/children" % (p.pid, p.pid)) as f:
            first = int(f.read().split()[0])  # the run, process 1 of its namespace
        os.kill(first, signal.SIGTERM)
        p.communicate(timeout=60)
        self.assertEqual(p.returncode, 128 + signal.SIGTERM)
        self.assertEqual(snapshot(self.dir), before)

    def test_runs_at_once_on_one_main_leave_one_runs_whole_set(self):
        runs = [subprocess.Popen([KICKPOSE, "--cycles", str(2000 + 37 * i), "swim.pz2"], cwd=self.dir,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for i in range(12)]
        for p in runs:
            _, err = p.communicate(timeout=120)
            self.assertEqual(p.returncode, 0, err)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX))
        # The last key of every track is at the end of the same run's last cycle.
        ends = {name: keys_of(read(os.path.join(self.dir, name)), actor)[-1][0]
                for name, actor in [("swim.pz2", "rThigh"), ("swim_lFin.pz2", "finblade"),
                                    ("swim_rFin.pz2", "finblade1")]}
        self.assertEqual(len(set(ends.values())), 1, ends)

    def test_a_set_too_large_for_its_folder_is_refused_up_front(self):
        with small_tmpfs(self) as small:
            r = run(["--cycles", "2000", "small/swim.pz2"], self.dir)
            left = os.listdir(small)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertRegex(r.stderr, r"not enough room: The files of this set would take [\d,]+ bytes \(about [\d.]+ [kM]B\) "
                                   r"in .*small, but only 262,144 bytes \(about 262.1 kB\) are free there")
        self.assertEqual(left, [])

    def test_the_room_is_counted_per_file_system(self):
        with small_tmpfs(self) as small:
            for sub in "abc":
                os.mkdir(os.path.join(small, sub))
            # each folder's files fit in 256 kB, all of them together do not
            r = run(["--cycles", "300", "--left-fin", "small/b/l.pz2", "--right-fin", "small/c/r.pz2",
                     "small/a/swim.pz2"], self.dir)
            left = snapshot(small)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertRegex(r.stderr, r"would take [\d,]+ bytes \(about [\d.]+ kB\) in .*small/a, .*small/b, .*small/c, "
                                   r"which share one file system, but only 262,144 bytes")
        self.assertEqual(left, {"a": None, "b": None, "c": None})

    def test_only_regular_files_are_replaced(self):
        fifo = os.path.join(self.dir, "swim_lFin.pz2")
        os.mkfifo(fifo)
        r = run(["swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("I cannot write the file swim_lFin.pz2: a device, a FIFO or a socket stands there", r.stderr)
        self.assertEqual(os.listdir(self.dir), ["swim_lFin.pz2"])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        os.remove(fifo)
        # a link to a device is followed to the device, which stays
        os.symlink("/dev/null", os.path.join(self.dir, "swim.pz2"))
        r = run(["swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("I cannot write the file swim.pz2: a device, a FIFO or a socket stands there", r.stderr)
        self.assertTrue(stat.S_ISCHR(os.stat("/dev/null").st_mode))
        self.assertEqual(os.listdir(self.dir), ["swim.pz2"])

    def test_a_file_the_user_may_not_write_and_an_access_list(self):
        if os.geteuid() != 0 or not shutil.which("setpriv"):
            self.skipTest("running as another user needs root and setpriv")
        as_nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KICKPOSE, "swim.pz2"]
        put_old_set(self.dir)  # root's files, 0644, in a folder anyone may write
        os.chmod(self.dir, 0o777)
        before = snapshot(self.dir)
        r = subprocess.run(as_nobody, cwd=self.dir, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("I cannot write the file swim.rsr: the file belongs to root, and you may not write it",
                      r.stderr)
        self.assertEqual(snapshot(self.dir), before)
        if not shutil.which("setfacl"):
            self.skipTest("setfacl is not installed")
        # An access list that lets the user write: the set is replaced, and each file keeps its list.
        acls = {}
        for n in SIX:
            path = os.path.join(self.dir, n)
            if subprocess.run(["setfacl", "-m", "u:65534:rw", path]).returncode != 0:
                self.skipTest("this file system takes no access list")
            acls[n] = os.getxattr(path, "system.posix_acl_access")
        r = subprocess.run(as_nobody, cwd=self.dir, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        for n in SIX:
            path = os.path.join(self.dir, n)
            self.assertNotEqual(read(path), b"old " + n.encode(), n)
            self.assertEqual(os.getxattr(path, "system.posix_acl_access"), acls[n], n)
            self.assertEqual(os.stat(path).st_mode & 0o777, 0o664, n)  # the list's mask, as before

    def test_one_folder_under_two_names(self):
        if os.geteuid() != 0:
            self.skipTest("a bind mount needs root")
        real, alias = os.path.join(self.dir, "real"), os.path.join(self.dir, "alias")
        os.mkdir(real)
        os.mkdir(alias)
        if subprocess.run(["mount", "--bind", real, alias]).returncode != 0:
            self.skipTest("cannot bind-mount here")
        try:
            r = run(["--left-fin", "alias/swim.pz2", "real/swim.pz2"], self.dir)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("Two files of the set would be the same file:\n\nreal/swim.pz2\nalias/swim.pz2", r.stderr)
            # one lock for the folder, whichever name reaches it
            r = run(["--left-fin", "alias/l.pz2", "real/swim.pz2"], self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(sorted(os.listdir(real)), ["l.pz2", "l.rsr"] + SIX[:2] + SIX[4:])
        finally:
            subprocess.run(["umount", alias])

    def test_a_fat_folder_through_fuse(self):
        if os.geteuid() != 0 or not shutil.which("fusefat") or not shutil.which("mkfs.fat"):
            self.skipTest("needs root, fusefat and mkfs.fat")
        image, fat = os.path.join(self.dir, "fat.img"), os.path.join(self.dir, "fat")
        os.mkdir(fat)
        with open(image, "wb") as f:
            f.truncate(16 << 20)
        subprocess.run(["mkfs.fat", image], check=True, capture_output=True)
        if subprocess.run(["fusefat", "-o", "rw+", image, fat], capture_output=True).returncode != 0:
            self.skipTest("fusefat cannot mount here")
        try:
            # names told apart by case elsewhere are one file here
            r = run(["--left-fin", "fat/SWIM.PZ2", "fat/swim.pz2"], self.dir)
            self.assertEqual(r.returncode, 2, r.stderr)
            self.assertIn("Two files of the set would be the same file:\n\nfat/swim.pz2\nfat/SWIM.PZ2", r.stderr)
            # no owners and no hard links: a set, then another over it, the old files kept by copies meanwhile
            r = run(["fat/swim.pz2"], self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            first = read(os.path.join(fat, "swim.pz2"))
            r = run(["--cycles", "2", "fat/swim.pz2"], self.dir)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(sorted(n.lower() for n in os.listdir(fat)), sorted(n.lower() for n in SIX))
            self.assertGreater(len(read(os.path.join(fat, "swim.pz2"))), len(first))
        finally:
            subprocess.run(["fusermount", "-u", fat])

    def test_under_nohup_a_hang_up_does_not_stop_the_run(self):
        if not shutil.which("nohup"):
            self.skipTest("nohup is not installed")
        p = subprocess.Popen(["nohup", KICKPOSE, "--cycles", "100000", "swim.pz2"], cwd=self.dir,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 30
        while not temporaries(self.dir) and time.time() < deadline and p.poll() is None:
            time.sleep(0.005)
        p.send_signal(signal.SIGHUP)
        out, err = p.communicate(timeout=120)
        self.assertEqual(p.returncode, 0, err)
        self.assertIn(DONE.format(2000001), out)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX))

    def test_a_run_waits_for_another_and_says_so(self):
        held = os.open(self.dir, os.O_RDONLY)
        try:
            fcntl.flock(held, fcntl.LOCK_EX)  # as another run holds the folder while its set goes in
            p = subprocess.Popen([KICKPOSE, "swim.pz2"], cwd=self.dir, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE, text=True)
            line = ""
            if select.select([p.stderr], [], [], 30)[0]:
                line = p.stderr.readline()
            self.assertEqual(line, "kickpose: waiting for another kickpose run to finish writing into " +
                             os.path.realpath(self.dir) + "\n")
            self.assertEqual(sorted(temporaries(self.dir)) != [], True)
            self.assertFalse(os.path.exists(os.path.join(self.dir, "swim.pz2")))
        finally:
            os.close(held)
        out, err = p.communicate(timeout=60)
        self.assertEqual(p.returncode, 0, err)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX))

    def test_a_closed_pipe_on_standard_output_is_a_failure_to_print(self):
        read_end, write_end = os.pipe()
        os.close(read_end)  # as "kickpose swim.pz2 | true" once true has ended
        try:
            r = subprocess.run([KICKPOSE, "swim.pz2"], cwd=self.dir, stdout=write_end, stderr=subprocess.PIPE,
                               text=True, timeout=60)
        finally:
            os.close(write_end)
        self.assertEqual(r.returncode, 3, r.stderr)  # the set is in place all the same
        self.assertIn("could not write to standard output: Broken pipe", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX))

    def test_a_message_that_cannot_be_printed_is_a_failure(self):
        with open("/dev/full", "w") as full:
            # 3: the set is in place all the same; 1: nothing was written
            for args, status in ((["swim.pz2"], 3), (["--dry-run"], 1), (["--help"], 1)):
                with self.subTest(args=args):
                    r = subprocess.run([KICKPOSE] + args, cwd=self.dir, stdout=full, stderr=subprocess.PIPE,
                                       text=True, timeout=60)
                    self.assertEqual(r.returncode, status)
                    self.assertIn("could not write to standard output: No space left on device", r.stderr)

    def test_a_repeated_option_takes_its_last_value(self):
        r = run(["--cycles", "5", "--cycles", "2", "--dry-run"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("length: 41 frames", r.stdout)
        self.assertIn("takes its last value", run(["--help"], self.dir).stdout)

    def test_png_thumbnails_and_chart_beside_the_set(self):
        os.makedirs(os.path.join(self.dir, "out"))
        opts = ["--cycles", "3", "--hip-forward", "-30"]
        r = run(["--png-thumbnails", "--plot", "out/swim.svg"] + opts + ["out/swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, DONE.format(61) + "\nIn effect: flutter kick; with PNG thumbnails.\n")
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

    def test_motion_file_and_compressed_poses_in_the_set(self):
        worked = ["--cycles", "2", "--omit-start", "1", "--omit-end", "3", "--hip-forward", "30",
                  "--hip-backward", "20", "--fin-bend", "41"]
        poses = ["swim.pz2", "swim_lFin.pz2", "swim_rFin.pz2"]
        thumbs = ["swim.rsr", "swim_lFin.rsr", "swim_rFin.rsr"]
        compressed = [p[:-4] + ".p2z" for p in poses]
        # settings, options, the files the set holds, its length; the completion message's second line
        both = "\nIn effect: flutter kick; with the BVH motion file; the poses compressed (.p2z)."
        cases = [
            ([], ["--bvh"], SIX + ["swim.bvh"], 21, "\nIn effect: flutter kick; with the BVH motion file."),
            ([], ["--p2z"], thumbs + compressed, 21, "\nIn effect: flutter kick; the poses compressed (.p2z)."),
            (worked, ["--bvh", "--p2z"], thumbs + compressed + ["swim.bvh"], 21, both),
            (["--cycles", "0"], ["--p2z", "--bvh", "--png-thumbnails"],
             thumbs + compressed + ["swim.bvh", "swim.png", "swim_lFin.png", "swim_rFin.png"], 1,
             "\nIn effect: flutter kick; with PNG thumbnails; with the BVH motion file; the poses compressed (.p2z)."),
            (["--omit-end", "5"], ["--bvh"], SIX + ["swim.bvh"], None, ""),  # no key: one frame
        ]
        for settings, options, names, length, in_effect in cases:
            with self.subTest(settings=settings, options=options):
                plain = os.path.join(self.dir, "plain")
                out = os.path.join(self.dir, "out")
                for d in (plain, out):
                    shutil.rmtree(d, ignore_errors=True)
                    os.mkdir(d)
                self.assertEqual(run(settings + ["plain/swim.pz2"], self.dir).returncode, 0)
                r = run(options + settings + ["out/swim.pz2"], self.dir)
                self.assertEqual(r.returncode, 0, r.stderr)
                if length is not None:
                    self.assertEqual(r.stdout, DONE.format(length) + in_effect + "\n")
                self.assertEqual(sorted(os.listdir(out)), sorted(names))
                for n in thumbs:  # the thumbnails keep their names and bytes
                    self.assertEqual(read(os.path.join(out, n)), read(os.path.join(plain, n)))
                for pose, packed in zip(poses, compressed):
                    if "--p2z" not in options:
                        self.assertEqual(read(os.path.join(out, pose)), read(os.path.join(plain, pose)))
                        continue
                    member = read(os.path.join(out, packed))
                    # gzip, deflate, no name, time 0, the same on every host; exactly the .pz2 inside
                    self.assertEqual(member[:4], b"\x1f\x8b\x08\x00")
                    self.assertEqual(member[4:8], b"\0\0\0\0")
                    self.assertEqual(member[9], 3)
                    self.assertEqual(gzip.decompress(member), read(os.path.join(plain, pose)))
                if "--bvh" in options:
                    bvh = read(os.path.join(out, "swim.bvh")).decode("ascii")
                    self.assertTrue(bvh.startswith("HIERARCHY\r\nROOT hip\r\n"))
                    frames = int(re.search(r"\r\nFrames: (\d+)\r\n", bvh).group(1))
                    self.assertEqual(frames, length if length else 1)
                    self.assertEqual(len(bvh.split("MOTION\r\n")[1].split("\r\n")), frames + 3)
        # The same settings give the same bytes, whatever the name.
        for name in ("a.pz2", "b.pz2"):
            self.assertEqual(run(["--bvh", "--p2z"] + worked + [name], self.dir).returncode, 0)
        for ending in (".p2z", "_lFin.p2z", ".bvh"):
            self.assertEqual(read(os.path.join(self.dir, "a" + ending)),
                             read(os.path.join(self.dir, "b" + ending)), ending)

    def test_the_motion_file_is_one_of_the_set(self):
        # Refused with the set when another of its files is the same file, or its place is taken.
        os.symlink("swim.bvh", os.path.join(self.dir, "L.pz2"))
        r = run(["--bvh", "--left-fin", "L.pz2", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("these files cannot be written: Two files of the set would be the same file:", r.stderr)
        self.assertIn("swim.bvh", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["L.pz2"])
        os.remove(os.path.join(self.dir, "L.pz2"))
        os.makedirs(os.path.join(self.dir, "swim.bvh", "inside"))
        r = run(["--bvh", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("I cannot write the file swim.bvh: a folder stands there", r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["swim.bvh"])
        # Without the options the set is as before.
        shutil.rmtree(os.path.join(self.dir, "swim.bvh"))
        self.assertEqual(run(["swim.pz2"], self.dir).returncode, 0)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX))

    def test_the_windows_set_stays_six_files_without_the_option(self):
        r = run(["--plot", "c.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), sorted(SIX + ["c.svg"]))

    def test_a_png_in_the_way_stops_the_whole_set(self):
        os.makedirs(os.path.join(self.dir, "swim_lFin.png", "inside"))
        r = run(["--png-thumbnails", "--plot", "c.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("I cannot write the file swim_lFin.png: a folder stands there", r.stderr)
        self.assertEqual(r.stdout, "")
        self.assertEqual(sorted(os.listdir(self.dir)), ["swim_lFin.png"])

    def test_a_chart_that_cannot_be_written_is_reported(self):
        r = run(["--dry-run", "--plot", "no/such/c.svg"], self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("these files cannot be written: I cannot write the file no/such/c.svg: "
                      "the folder no/such does not exist", r.stderr)
        r = run(["--plot", "no/such/c.svg", "swim.pz2"], self.dir)
        self.assertEqual(r.returncode, 2)
        self.assertIn("I cannot write the file no/such/c.svg: the folder no/such does not exist", r.stderr)
        self.assertEqual(os.listdir(self.dir), [])  # the chart is part of the set: nothing replaced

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
        # A snapshot's version carries its suffix: 1.2.0~git20261225.1a2b3c4 (.m1234567 for changes).
        self.assertRegex(r.stdout, r"^kickpose \d+\.\d+\.\d+(~git\d{8}\.[0-9a-f]+(\.m[0-9a-f]+)?)?\n$")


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

    ARGS = {"test_given_options_are_the_proposed_answers": ["--cycles", "3", "--left-fin", "L.pz2", "--fin-bend=-9"],
            "test_a_wrong_answer_is_asked_again_and_a_no_says_why_it_ends": ["--cycles", "1000000"],
            "test_a_large_set_shows_its_progress": ["--cycles", "160000", "s.pz2"],
            "test_the_files_a_set_really_replaces_are_asked_about": ["--p2z", "--bvh"]}

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name
        args = self.ARGS.get(self._testMethodName, [])
        pid, self.fd = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.dir)
                os.execv(KICKPOSE, [KICKPOSE] + args)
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

    def test_the_files_a_set_really_replaces_are_asked_about(self):
        # The .p2z pose and the motion file the set replaces are named, and the old .pz2 the set
        # leaves beside its .p2z: in the question, and in the message at the end.
        for name, data in (("swim.pz2", b"old pose"), ("swim.p2z", b"old packed"), ("swim.bvh", b"old motion")):
            with open(os.path.join(self.dir, name), "wb") as f:
                f.write(data)
        self.expect("file to write movie pose to? ")
        self.type("swim.pz2")
        self.expect("swim.pz2 already exists. Do you want to replace it? (y/n) [n] ")
        self.type("y")
        for _ in range(2 + 7):  # the fin poses, the seven settings
            self.type("")
        for text in ("These files are there already, and the new set replaces them:", "\nswim.p2z\r\n",
                     "swim.bvh\r\n", "The same poses in the other form are there too; the new set leaves "
                     "them as they are:", "\nswim.pz2\r\n", "Do you want to write the set? (y/n) [n] "):
            self.expect(text)
        self.type("y")
        self.expect(DONE.format(21))
        self.expect("In effect: flutter kick; with the BVH motion file; the poses compressed (.p2z).")
        self.expect("The same poses in the other form are left as they were:")
        self.expect("swim.pz2")
        self.assertEqual(self.status(), 0)
        self.assertEqual(read(os.path.join(self.dir, "swim.pz2")), b"old pose")
        self.assertEqual(read(os.path.join(self.dir, "swim.p2z"))[:2], b"\x1f\x8b")
        self.assertTrue(read(os.path.join(self.dir, "swim.bvh")).startswith(b"HIERARCHY"))

    def test_a_wrong_answer_is_asked_again_and_a_no_says_why_it_ends(self):
        with open(os.path.join(self.dir, "old.pz2"), "wb") as f:
            f.write(b"keep me")
        self.expect("file to write movie pose to? ")
        self.type("old")
        self.expect('the file name should end in ".pz2"')
        self.expect("file to write movie pose to? ")
        self.type("old.pz2")
        question = "old.pz2 already exists. Do you want to replace it? (y/n) [n] "
        self.expect(question)
        self.type("maybe")
        self.expect("please answer y or n")
        self.expect(question)
        self.type("Yes")
        self.expect("file to write left fin's movie pose to? [old_lFin.pz2] ")
        self.type("")
        self.expect("file to write right fin's movie pose to? [old_rFin.pz2] ")
        self.type("")
        self.expect("frames per swim cycle? [20] ")
        for _ in range(7):  # every setting keeps its proposed answer
            self.type("")
        self.expect("Do you want to write it? (y/n) [n] ", timeout=60)
        self.type("n")
        self.expect("you chose not to write the set; nothing was written")
        self.assertEqual(self.status(), 1)
        self.assertEqual(os.listdir(self.dir), ["old.pz2"])
        self.assertEqual(read(os.path.join(self.dir, "old.pz2")), b"keep me")

    def test_given_options_are_the_proposed_answers(self):
        self.expect("file to write movie pose to? ")
        self.type("a\0b.pz2")
        self.expect("a path cannot hold a NUL byte")
        self.expect("file to write movie pose to? ")
        self.type("s.pz2")
        self.expect("file to write left fin's movie pose to? [L.pz2] ")
        self.type("")
        self.expect("file to write right fin's movie pose to? [s_rFin.pz2] ")
        self.type("")
        self.expect("frames per swim cycle? [20] ")
        self.type("")
        self.expect("how many swim cycles? [3] ")
        for _ in range(5):  # cycles, the quarters left off, the hip angles
            self.type("")
        self.expect("angle for extreme fin blade bending? (degrees) [-9] ")
        self.type("")
        self.expect(DONE.format(61))
        self.assertEqual(self.status(), 0)
        self.assertEqual(sorted(os.listdir(self.dir)),
                         ["L.pz2", "L.rsr", "s.pz2", "s.rsr", "s_rFin.pz2", "s_rFin.rsr"])

    def test_a_large_set_shows_its_progress(self):
        self.expect("writing [")
        self.expect("%  4 of 215 MB")
        self.expect("\r\033[K")  # the bar is cleared before the message
        self.expect(DONE.format(3200001))
        self.assertEqual(self.status(), 0)
        self.assertEqual(sorted(os.listdir(self.dir)), ["s.pz2", "s.rsr", "s_lFin.pz2", "s_lFin.rsr",
                                                        "s_rFin.pz2", "s_rFin.rsr"])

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


# The tests that need root, a mount or a namespace of their own: each runs alone, as its own CTest
# entry (tests/console/CMakeLists.txt), so that its skip is seen there.
OWN_ENTRY = [
    "test_a_set_too_large_for_its_folder_is_refused_up_front",
    "test_the_room_is_counted_per_file_system",
    "test_a_file_the_user_may_not_write_and_an_access_list",
    "test_one_folder_under_two_names",
    "test_a_fat_folder_through_fuse",
    "test_as_the_first_process_of_a_container_sigterm_still_ends_the_run",
]


def all_tests(suite):
    for t in suite:
        if isinstance(t, unittest.TestSuite):
            yield from all_tests(t)
        else:
            yield t


if __name__ == "__main__":
    # console_test.py KICKPOSE GOLDEN [--only TEST]: every test but those of OWN_ENTRY, or TEST alone,
    # which exits with 77 when it was skipped.
    KICKPOSE = os.path.abspath(sys.argv[1])
    GOLDEN = os.path.abspath(sys.argv[2])
    only = sys.argv[4] if len(sys.argv) > 4 and sys.argv[3] == "--only" else None
    chosen = unittest.TestSuite(
        t for t in all_tests(unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]))
        if (t._testMethodName == only if only else t._testMethodName not in OWN_ENTRY))
    if only and chosen.countTestCases() != 1:
        sys.exit("no test " + only)
    result = unittest.TextTestRunner(verbosity=2).run(chosen)
    sys.exit(1 if not result.wasSuccessful() else 77 if only and result.skipped else 0)
