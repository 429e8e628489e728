#!/usr/bin/env python3
"""scripts/linked_code.py: link records sorted into components, unknown code refused, notices checked.

    linked_code_test.py SCRIPTS-DIR DOCS-DIR
"""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = None  # set from argv
DOCS = None

MINGW = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/../../../../x86_64-w64-mingw32/lib"
GCC = "/usr/lib/gcc/x86_64-w64-mingw32/12-posix"
EM = "/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten"

# (input line as a linker lists it, component it belongs to); GNU ld writes (ARCHIVE)MEMBER, wasm-ld
# ARCHIVE(MEMBER).
CASES = [
    ("app/CMakeFiles/kickpose.dir/KICKPOSE.cc.obj", "kickpose"),
    ("(app/libmakeposes.a)makeposes.cc.obj", "kickpose"),
    (f"{MINGW}/crt2.o", "mingw-w64-crt"),
    (f"({MINGW}/libmingw32.a)lib64_libmingw32_a-crt0_c.o", "mingw-w64-crt"),
    (f"({MINGW}/libmingwex.a)lib64_libmingwex_a-lround.o", "mingw-w64-crt"),
    (f"({MINGW}/libmingwex.a)lib64_libmingwex_a-gdtoa.o", "mingw-w64-gdtoa"),
    (f"({MINGW}/libmingwex.a)lib32_libmingwex_a-dmisc.o", "mingw-w64-gdtoa"),
    (f"({MINGW}/libmingwex.a)lib64_libmingwex_a-misc.o", "mingw-w64-gdtoa"),
    (f"({MINGW}/libmingwex.a)lib64_libmingwex_a-mingw_pformat.o", "mingw-w64-printf"),
    (f"({MINGW}/libmingwex.a)lib64_libmingwex_a-mingw_vsnprintfw.o", "mingw-w64-printf"),
    (f"({MINGW}/libpthread.a)libwinpthread_la-misc.o", "winpthreads"),  # winpthreads' misc, not gdtoa's
    (f"({MINGW}/libkernel32.a)libkernel32s01583.o", "windows-dlls"),
    (f"({MINGW}/libmsvcrt.a)libmsvcrt_defs00063.o", "windows-dlls"),
    (f"({MINGW}/libmsvcrt.a)lib64_libmsvcrt_extra_a-rand_s.o", "mingw-w64-crt"),
    (f"({MINGW}/libz.a)deflate.o", "zlib"),
    (f"({GCC}/libstdc++.a)eh_alloc.o", "libstdc++"),
    (f"({GCC}/libgcc_eh.a)unwind-seh.o", "libgcc"),
    (f"{GCC}/crtbegin.o", "libgcc"),
    ("/usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/Scrt1.o", "glibc-startfiles"),
    ("(/usr/lib/x86_64-linux-gnu/libc_nonshared.a)atexit.oS", "glibc-startfiles"),
    ("/lib/x86_64-linux-gnu/libc.so.6", "glibc"),
    ("/usr/lib/x86_64-linux-gnu/libpng.so", "libpng"),
    ("/usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/libgcc_s.so.1", "libgcc_s"),
    (f"{EM}/libc.a(emscripten_memcpy.o)", "emscripten"),
    (f"{EM}/libc.a(cos.o)", "musl"),
    (f"{EM}/libc++-noexcept.a(string.o)", "llvm-runtime"),
    (f"{EM}/libcompiler_rt.a(udivti3.o)", "llvm-runtime"),
    (f"{EM}/libdlmalloc.a(dlmalloc.o)", "dlmalloc"),
    (f"{EM}/libembind-rtti.a(bind.o)", "emscripten"),
]


def run(*args):
    return subprocess.run([sys.executable, os.path.join(SCRIPTS, "linked_code.py"), *args],
                          capture_output=True, text=True, timeout=60)


def notices(*names, newline="\r\n"):
    """THIRD-PARTY.txt as the build makes it from docs/third-party-NAME.txt, with NEWLINE."""
    text = "Code of other projects in this program\n\n"
    for name in names:
        with open(os.path.join(DOCS, f"third-party-{name}.txt"), encoding="utf-8") as f:
            text += "\n" + f.read()
    return text.replace("\n", newline)


class LinkedCode(unittest.TestCase):
    def setUp(self):
        sys.path.insert(0, SCRIPTS)
        import linked_code
        self.lc = linked_code
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def write(self, name, text):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        return path

    def test_each_input_is_sorted_into_its_component(self):
        for line, want in CASES:
            found, unknown = self.lc.sort_record(line + "\n")
            self.assertEqual((unknown, list(found)), ([], [want]), line)

    def test_archives_opened_and_linker_scripts_are_no_inputs(self):
        script = self.write("libc.so", "/* GNU ld script */\nGROUP ( /lib/x86_64-linux-gnu/libc.so.6 )\n")
        found, unknown = self.lc.sort_record(f"{GCC}/libstdc++.a\n{script}\n")
        self.assertEqual((found, unknown), ({}, []))

    def test_code_of_an_unknown_library_is_refused_by_name(self):
        record = self.write("kickpose.linked", "\n".join(line for line, _ in CASES[:3]) +
                            "\n(/usr/lib/x86_64-linux-gnu/libfoo.a)foo.o\n/opt/lib/libbar.so\n")
        for command in (["list", record], ["check", record, self.write("N.txt", notices("gcc"))]):
            result = run(*command)
            self.assertEqual(result.returncode, 1, command)
            self.assertIn("libfoo.a(foo.o): the code of no known project", result.stderr)
            self.assertIn("/opt/lib/libbar.so: the code of no known project", result.stderr)

    def test_notices_checked_against_what_is_linked(self):
        windows = "\n".join(line for line, component in CASES if component in
                            ("kickpose", "mingw-w64-crt", "mingw-w64-gdtoa", "mingw-w64-printf", "winpthreads",
                             "windows-dlls", "libstdc++", "libgcc"))
        record = self.write("kickpose.linked", windows + "\n")
        every = ["mingw-w64", "gdtoa", "mingw-printf", "winpthreads", "gcc"]
        # (notices shipped, exit status, component named as missing)
        table = [
            (every, 0, None),
            ([n for n in every if n != "gdtoa"], 1, "gdtoa number conversions"),
            ([n for n in every if n != "winpthreads"], 1, "winpthreads"),
            ([n for n in every if n != "mingw-printf"], 1, "MinGW-w64's printf"),
            ([n for n in every if n != "gcc"], 1, "GCC's C++ library"),
        ]
        for shipped, status, missing in table:
            for newline in ("\r\n", "\n"):
                result = run("check", record, self.write("THIRD-PARTY.txt", notices(*shipped, newline=newline)))
                self.assertEqual(result.returncode, status, (shipped, result.stderr))
                if missing:
                    self.assertIn(missing, result.stderr)

    def test_the_unicode_data_in_the_names_checks_asks_for_its_notice(self):
        # The naming library's object holding the case-folding table, as GNU ld and wasm-ld list it.
        for line in ("(naming/libnaming.a)naming.cc.o", "(naming/libnaming.a)naming.cc.obj",
                     "naming/libnaming.a(naming.cc.o)"):
            found, unknown = self.lc.sort_record(line + "\n(text/libtext.a)utf8.cc.o\n")
            self.assertEqual(unknown, [])
            self.assertEqual(len(found["kickpose"]), 2, line)  # still the program's own code
            self.assertEqual(len(found.get("unicode-data", [])), 1, line)  # and the data's: that member alone
            record = self.write("k.linked", line + "\n")
            result = run("check", record, self.write("N.txt", notices("gcc")))
            self.assertEqual(result.returncode, 1, line)
            self.assertIn("Unicode's character data", result.stderr)
            self.assertEqual(run("check", record, self.write("N.txt", notices("unicode"))).returncode, 0)

    def test_a_shared_library_asks_for_no_notice_and_zlib_linked_in_does(self):
        record = self.write("k.linked", "/usr/lib/x86_64-linux-gnu/libz.so\n/usr/lib/x86_64-linux-gnu/libpng.so\n")
        self.assertEqual(run("check", record, self.write("N.txt", "nothing\n")).returncode, 0)
        record = self.write("k.linked", f"({MINGW}/libz.a)deflate.o\n")
        result = run("check", record, self.write("N.txt", notices("mingw-w64")))
        self.assertEqual(result.returncode, 1)
        self.assertIn("zlib is linked in", result.stderr)
        self.assertEqual(run("check", record, self.write("N.txt", notices("zlib"))).returncode, 0)

    def test_every_notice_looked_for_is_the_heading_of_a_notice_file(self):
        headings = []
        for name in sorted(os.listdir(DOCS)):
            if name.startswith("third-party-") and name.endswith(".txt"):
                with open(os.path.join(DOCS, name), encoding="utf-8") as f:
                    headings.append(f.readline().strip())
        for component, (_, _, linkage, notice) in self.lc.COMPONENTS.items():
            if linkage == "static" and notice:
                self.assertTrue(any(h.startswith(notice[0]) for h in headings),
                                f"{component}: no docs/third-party-*.txt is headed \"{notice[0]}\"")


if __name__ == "__main__":
    SCRIPTS = sys.argv.pop(1)
    DOCS = sys.argv.pop(1)
    unittest.main(verbosity=2)
