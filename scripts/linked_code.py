#!/usr/bin/env python3
"""The code of other projects in kickpose's programs, read from the build's link records.

A link record (build/PRESET/NAME.linked, written by scripts/link-trace.sh) lists every input the
linker took, one a line: an object file, a shared library, or an archive member, which GNU ld
writes as (ARCHIVE)MEMBER and wasm-ld as ARCHIVE(MEMBER).  Each input is sorted into a component by
the first rule of RULES that matches it; an input that no rule knows is an error, so that the code of
a library new to a program cannot reach a package without its notice being looked for.  The
program's own inputs are those given by a relative path (the build's own objects and archives).

    linked_code.py list RECORD...            each program's components and the members they gave it
    linked_code.py check RECORD NOTICES...   fails unless the notice files (THIRD-PARTY.txt, a Debian
                                             copyright) give the notice of every component linked in
                                             statically that asks for one
    linked_code.py json RECORD...            the components as JSON, for scripts/sbom.py

Exit status: 0 when all is well, 1 for an unknown input or a missing notice, 2 for a wrong call.
"""
import json
import os
import re
import sys

# Each component: its name, its licence (an SPDX expression; LicenseRef-* are explained in LICENCE_REFS),
# how it is linked ("static": its code is in the program; "dynamic": a shared library or DLL the
# program loads) and the notice it asks for in the program's documentation: the alternatives, any of
# which names it (the first line of its docs/third-party-*.txt, or the words a Debian copyright file
# uses); None when its licence asks for no notice in a compiled program.
COMPONENTS = {
    "kickpose": ("kickpose", "MIT", "static", None),
    "mingw-w64-crt": ("MinGW-w64 run-time start-up and support code", "ZPL-2.1", "static",
                      ["MinGW-w64 runtime (the C run-time start-up and support code)"]),
    "mingw-w64-gdtoa": ("MinGW-w64's gdtoa number conversions", "LicenseRef-gdtoa", "static",
                        ["gdtoa (MinGW-w64's conversions between numbers and text)"]),
    "mingw-w64-printf": ("MinGW-w64's printf (mingw_pformat)", "LicenseRef-mingw-printf AND LicenseRef-gdtoa",
                         "static", ["MinGW-w64's printf (mingw_pformat and the mingw_*printf functions)"]),
    "winpthreads": ("winpthreads, MinGW-w64's POSIX threads library", "MIT AND BSD-3-Clause", "static",
                    ["winpthreads (MinGW-w64's POSIX threads library)"]),
    "windows-dlls": ("Windows system DLLs (import stubs only)", "NOASSERTION", "dynamic", None),
    "libstdc++": ("GCC's C++ library (libstdc++)", "GPL-3.0-or-later WITH GCC-exception-3.1", "static",
                  ["GCC's runtime libraries: libstdc++"]),
    "libgcc": ("GCC's support library (libgcc) and start-up files", "GPL-3.0-or-later WITH GCC-exception-3.1",
               "static", ["GCC's runtime libraries: libstdc++", "GCC Runtime Library Exception"]),
    "glibc-startfiles": ("the GNU C Library's start-up files", "LicenseRef-glibc-startfiles", "static", None),
    "zlib": ("zlib", "Zlib", "static", ["zlib (the gzip compression"]),
    "musl": ("musl, the C library compiled into the core", "MIT", "static",
             ["musl (the C library compiled into the page's WebAssembly core)"]),
    "emscripten": ("emscripten's run-time and system code", "MIT OR NCSA", "static",
                   ["emscripten (the run-time code of the page's WebAssembly core)"]),
    "dlmalloc": ("dlmalloc, emscripten's memory allocator", "CC0-1.0", "static", None),
    "llvm-runtime": ("LLVM's libc++, libc++abi and compiler-rt", "Apache-2.0 WITH LLVM-exception", "static",
                     ["LLVM's run-time libraries (libc++, libc++abi, compiler-rt)"]),
    "glibc": ("the GNU C Library", "LGPL-2.1-or-later", "dynamic", None),
    "libgcc_s": ("GCC's shared support library (libgcc_s)", "GPL-3.0-or-later WITH GCC-exception-3.1",
                 "dynamic", None),
    "libstdc++-shared": ("GCC's shared C++ library (libstdc++.so)", "GPL-3.0-or-later WITH GCC-exception-3.1",
                         "dynamic", None),
    "libpng": ("libpng", "Libpng", "dynamic", None),
    "zlib-shared": ("zlib", "Zlib", "dynamic", None),
    "unicode-data": ("Unicode's character data (CaseFolding.txt, in naming's case-folding table)",
                     "Unicode-DFS-2016", "static", ["Unicode's character data"]),
}

# Data of other projects compiled into the program's own code: (component, the program's archive,
# its member that holds the data).  Such a member is the program's own code and the data's too.
OWN_DATA = [
    ("unicode-data", r"(^|/)naming/libnaming\.a$", r"^naming\.cc\.o(bj)?$"),
]

# Where a data component comes from on this system, so that its Debian package can be named.
DATA_SOURCES = {"unicode-data": "/usr/share/unicode/CaseFolding.txt"}

LICENCE_REFS = {
    "LicenseRef-gdtoa": "Permission to use, copy, modify, and distribute this software and its documentation "
    "for any purpose and without fee is hereby granted, provided that the above copyright notice appear in all "
    "copies and that both that the copyright notice and this permission notice and warranty disclaimer appear "
    "in supporting documentation (Lucent Technologies; David M. Gay).",
    "LicenseRef-mingw-printf": "This is free software.  You may redistribute and/or modify it as you see fit, "
    "without restriction of copyright (Keith Marshall).",
    "LicenseRef-glibc-startfiles": "GNU Lesser General Public License 2.1 or later, with the permission to link "
    "the compiled file with other programs and to distribute those programs without any restriction coming "
    "from the use of this file.",
}

# gdtoa's sources in MinGW-w64's libmingwex (its gdtoa folder).
GDTOA = ("arithchk|dmisc|dtoa|g__fmt|g_dfmt|g_ffmt|g_xfmt|gdtoa|gethex|gmisc|hd_init|hexnan|misc|qnan|"
         "smisc|strtodg|strtodnrp|strtof|strtopx|sum|ulp|strtodI|strtoIg|strtoIQ|strtoIx|strtoIxL|"
         "strtorx|strtord|strtorf|strtorQ|g_Qfmt|g_ddfmt|strtopdd|strtopf|strtopQ")
MINGW_LIB = r"/(i686|x86_64)-w64-mingw32/lib/"
GCC_LIB = r"/usr/lib/gcc/[^/]+/[^/]+/"
EMSCRIPTEN_LIB = r"/emscripten/cache/sysroot/lib/wasm32-emscripten/"

# (component, pattern of the archive or file's path, pattern of the member or None for a plain file).
RULES = [
    # MinGW-w64: a Windows DLL's import stubs (libkernel32s00123.o, libmsvcrt_defs00063.o), the DLL's
    # code not being in the program; then the run-time's parts by their source.
    ("windows-dlls", MINGW_LIB + r"lib\w+\.a$", r"^(lib\w+?(s\d+|h|t)|lib\w+_def(s\d+|h|t))\.o$"),
    ("mingw-w64-printf", MINGW_LIB + r"libmingwex\.a$", r"^lib(32|64)_libmingwex_a-mingw_(pformat\w*|v?[sfn]*w?printfw?)\.o$"),
    ("mingw-w64-gdtoa", MINGW_LIB + r"libmingwex\.a$", r"^lib(32|64)_libmingwex_a-(" + GDTOA + r")\.o$"),
    ("mingw-w64-crt", MINGW_LIB + r"lib(mingwex|mingw32|msvcrt|moldname|mingwthrd)\.a$", r"."),
    ("mingw-w64-crt", MINGW_LIB + r"(crt2|dllcrt2|crt1|crt2u|crt1u)\.o$", None),
    ("winpthreads", MINGW_LIB + r"lib(win)?pthread\.a$", r"."),
    ("zlib", MINGW_LIB + r"libz\.a$", r"."),
    # GCC's runtime, for every target.
    ("libstdc++", GCC_LIB + r"lib(stdc\+\+|supc\+\+)\.a$", r"."),
    ("libgcc", GCC_LIB + r"libgcc(_eh)?\.a$", r"."),
    ("libgcc", GCC_LIB + r"crt(begin|end)\w*\.o$", None),
    ("libgcc_s", r"/libgcc_s\.so(\.\d+)?$", None),
    ("libstdc++-shared", r"/libstdc\+\+\.so(\.\d+)*$", None),
    # The GNU C Library: its start-up files and its static part linked in, the rest shared.
    ("glibc-startfiles", r"/usr/lib/[^/]+-linux-gnu/(S?crt1|crti|crtn|gcrt1|Mcrt1|rcrt1)\.o$", None),
    ("glibc-startfiles", r"/usr/lib/[^/]+-linux-gnu/libc_nonshared\.a$", r"."),
    ("glibc", r"/(libc|libm|libmvec|ld-linux[-\w]*|libpthread|libdl|librt)\.so(\.\d+)*$", None),
    ("libpng", r"/libpng\d*\.so(\.\d+)*$", None),
    ("zlib-shared", r"/libz\.so(\.\d+)*$", None),
    ("zlib", r"/libz\.a$", r"."),
    # emscripten's system libraries: its C library is musl with emscripten's own parts.
    ("emscripten", EMSCRIPTEN_LIB + r"libc(-\w+)?\.a$", r"^(emscripten_\w+|atexit_dummy|sbrk)\.o$"),
    ("musl", EMSCRIPTEN_LIB + r"libc(-\w+)?\.a$", r"."),
    ("llvm-runtime", EMSCRIPTEN_LIB + r"lib(c\+\+|c\+\+abi|compiler_rt|unwind)(-[\w-]+)?\.a$", r"."),
    ("dlmalloc", EMSCRIPTEN_LIB + r"libdlmalloc(-[\w-]+)?\.a$", r"."),
    ("emscripten", EMSCRIPTEN_LIB + r"lib(embind|noexit|stubs|GL|al|html5|sockets|standalonewasm)(-[\w-]+)?\.a$", r"."),
    ("emscripten", EMSCRIPTEN_LIB + r"crt1\w*\.o$", None),
]

GNU_MEMBER = re.compile(r"^\((.+)\)(.+)$")
LLD_MEMBER = re.compile(r"^(.+\.a)\((.+)\)$")


def inputs(text):
    """The inputs of a link record as (path, member or None); an archive named without a member (GNU ld
    names each archive as it opens it) and a linker script are no input of their own."""
    out = []
    for line in text.splitlines():
        line = line.strip()
        if not line:
            continue
        m = GNU_MEMBER.match(line) or LLD_MEMBER.match(line)
        if m:
            out.append((os.path.normpath(m.group(1)), m.group(2)))
        elif not line.endswith(".a"):
            out.append((os.path.normpath(line), None))
    return out


def is_linker_script(path):
    """GNU ld lists the text linker scripts libc.so and libm.so as inputs; the libraries they name follow."""
    try:
        with open(path, "rb") as f:
            return f.read(64).lstrip().startswith((b"/*", b"GROUP", b"INPUT", b"OUTPUT_FORMAT"))
    except OSError:
        return False


def component_of(path, member):
    """The component of one input, or None when no rule knows it."""
    if not os.path.isabs(path):
        return "kickpose"
    for component, where, what in RULES:
        if not re.search(where, path):
            continue
        if what is None and member is None:
            return component
        if what is not None and member is not None and re.search(what, member):
            return component
    return None


def sort_record(text):
    """{component: [inputs]} of a link record, and the inputs no rule knows."""
    found, unknown = {}, []
    for path, member in inputs(text):
        shown = f"{path}({member})" if member else path
        if member is None and path.endswith(".so") and is_linker_script(path):
            continue
        component = component_of(path, member)
        if component is None:
            unknown.append(shown)
            continue
        also = [data for data, where, what in OWN_DATA if component == "kickpose" and member is not None
                and re.search(where, path) and re.search(what, member)]
        for c in [component, *also]:
            if shown not in found.setdefault(c, []):
                found[c].append(shown)
    return found, unknown


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def missing_notices(found, notice_texts):
    """The components linked in statically whose notice none of the texts gives."""
    text = "\n".join(notice_texts).replace("\r\n", "\n").lower()
    missing = []
    for component in found:
        notice = COMPONENTS[component][3]
        if COMPONENTS[component][2] == "static" and notice and not any(n.lower() in text for n in notice):
            missing.append(component)
    return missing


def program_name(record):
    return os.path.basename(record).removesuffix(".linked")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("list", "check", "json"):
        print(__doc__, file=sys.stderr)
        return 2
    command, records = argv[1], argv[2:]
    notices = []
    if command == "check":
        records, notices = argv[2:3], argv[3:]
        if not notices:
            print("check: name the notice files", file=sys.stderr)
            return 2
    status = 0
    every = {}
    for record in records:
        found, unknown = sort_record(read(record))
        for shown in unknown:
            print(f"{record}: {shown}: the code of no known project; add it to RULES in scripts/linked_code.py, "
                  "with its licence and its notice", file=sys.stderr)
            status = 1
        every[program_name(record)] = found
        if command == "list":
            print(f"{program_name(record)}:")
            for component, shown in found.items():
                name, licence, linkage, _ = COMPONENTS[component]
                print(f"  {component} ({name}; {licence}; {linkage}): {len(shown)} inputs")
                for s in shown:
                    print(f"    {s}")
        elif command == "check":
            missing = missing_notices(found, [read(n) for n in notices])
            for component in missing:
                name, _, _, notice = COMPONENTS[component]
                print(f"{record}: {name} is linked in, but {' '.join(notices)} lack its notice "
                      f"(\"{notice[0]}\")", file=sys.stderr)
                status = 1
            if not missing and status == 0:
                linked = [c for c in found if COMPONENTS[c][2] == "static" and c != "kickpose"]
                print(f"   {program_name(record)}: {', '.join(linked)} linked in; every notice they ask for "
                      f"is in {', '.join(os.path.basename(n) for n in notices)}")
    if command == "json" and status == 0:
        out = {"components": {c: {"name": v[0], "licence": v[1], "linkage": v[2]} for c, v in COMPONENTS.items()},
               "licence_refs": LICENCE_REFS, "programs": every}
        json.dump(out, sys.stdout, indent=1, sort_keys=True)
        print()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
