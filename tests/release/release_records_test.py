#!/usr/bin/env python3
"""scripts/release_records.py: the bill of materials names the Debian packages a program loads (the
runtime packages, with version, supplier and package URL) and the Unicode data its checks of names
carry; its check refuses a document that does not.  Skipped (77) without dpkg or the files linked.

    release_records_test.py SCRIPTS-DIR LOCK-FILE
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = None  # set from argv
LOCK = None

# A Debian program's link as GNU ld lists it: the program's own archives (the naming library's object
# holding the case-folding table among them), the links of shared libraries as the linker is given them.
RECORD = """console/CMakeFiles/kickpose.dir/kickpose.cc.o
(naming/libnaming.a)naming.cc.o
(text/libtext.a)utf8.cc.o
/usr/lib/x86_64-linux-gnu/libz.so
/usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/libgcc_s.so.1
/lib/x86_64-linux-gnu/libc.so.6
"""
LINKED = ["/usr/lib/x86_64-linux-gnu/libz.so", "/usr/lib/x86_64-linux-gnu/libgcc_s.so.1",
          "/usr/share/unicode/CaseFolding.txt"]


def records():
    sys.path.insert(0, SCRIPTS)
    import release_records
    return release_records


class BillOfMaterials(unittest.TestCase):
    def setUp(self):
        if not shutil.which("dpkg-query") or not all(os.path.exists(p) for p in LINKED):
            self.skipTest("needs dpkg and " + ", ".join(LINKED))
        self.rr = records()
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.dir = self.tmp.name

    def test_a_shared_library_is_named_by_the_package_the_program_loads_it_from(self):
        # (the path as the linker names it, the package: not the -dev package of the link, and found
        # under the other name a merged /usr gives it)
        table = [("/usr/lib/x86_64-linux-gnu/libz.so", "zlib1g"),
                 ("/usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/libgcc_s.so.1", "libgcc-s1"),
                 ("/usr/share/unicode/CaseFolding.txt", "unicode-data")]
        got = self.rr.owners([os.path.normpath(p) for p, _ in table])
        for path, package in table:
            self.assertEqual(got.get(os.path.normpath(path)), package, path)

    def sbom(self):
        os.makedirs(os.path.join(self.dir, "records", "native"))
        with open(os.path.join(self.dir, "records", "native", "kickpose_deb.linked"), "w") as f:
            f.write(RECORD)
        dist = os.path.join(self.dir, "dist")
        os.mkdir(dist)
        with open(os.path.join(dist, "kickpose_1.2.0_amd64.deb"), "wb") as f:
            f.write(b"a package")
        run = subprocess.run([sys.executable, os.path.join(SCRIPTS, "release_records.py"), "sbom", "--version",
                              "1.2.0", "--commit", "0" * 40, "--built-from", "0" * 40, "--records",
                              os.path.join(self.dir, "records"), "--lock", LOCK, "--dist", dist, "--package",
                              "kickpose_1.2.0_amd64.deb=native/kickpose_deb"],
                             capture_output=True, text=True, timeout=60, env={**os.environ, "SOURCE_DATE_EPOCH": "0"})
        self.assertEqual(run.returncode, 0, run.stderr)
        return json.loads(run.stdout), dist

    def check(self, doc, dist):
        path = os.path.join(self.dir, "sbom.json")
        with open(path, "w") as f:
            json.dump(doc, f)
        return subprocess.run([sys.executable, os.path.join(SCRIPTS, "release_records.py"), "check-sbom",
                               "--sbom", path, "--dist", dist], capture_output=True, text=True, timeout=60).stderr

    def test_the_document_names_the_runtime_packages_and_the_unicode_data(self):
        doc, dist = self.sbom()
        by_name = {p["name"]: p for p in doc["packages"]}
        unicode = [p for p in doc["packages"] if p.get("licenseConcluded") == "Unicode-DFS-2016"]
        self.assertEqual(len(unicode), 1, [p["name"] for p in doc["packages"]])
        self.assertEqual(unicode[0]["supplier"], "Organization: Debian")
        self.assertTrue(unicode[0]["externalRefs"][0]["referenceLocator"].startswith("pkg:deb/debian/unicode-data@"))
        self.assertIn("Unicode-DFS-2016", by_name["kickpose_1.2.0_amd64.deb"]["licenseConcluded"])
        loaded = {r["relatedSpdxElement"] for r in doc["relationships"] if r["relationshipType"] == "DYNAMIC_LINK"}
        purls = sorted(p["externalRefs"][0]["referenceLocator"].split("@")[0] for p in doc["packages"]
                       if p["SPDXID"] in loaded)
        self.assertEqual(purls, ["pkg:deb/debian/libc6", "pkg:deb/debian/libgcc-s1", "pkg:deb/debian/zlib1g"])
        for p in doc["packages"]:
            if p["SPDXID"] in loaded:
                self.assertTrue(p.get("versionInfo") and p.get("supplier"), p["name"])

        ours = ("no version, supplier or package URL", "development package", "Unicode data")
        stderr = self.check(doc, dist)
        self.assertFalse([line for line in stderr.splitlines() if any(o in line for o in ours)], stderr)
        # A document as the release made it before: a -dev package, a library without supplier and
        # version, no Unicode data.
        for p in doc["packages"]:
            if p["SPDXID"] in loaded and "zlib1g" in p["externalRefs"][0]["referenceLocator"]:
                p["externalRefs"][0]["referenceLocator"] = "pkg:deb/debian/zlib1g-dev@1?arch=amd64"
            if p["SPDXID"] in loaded and "libgcc-s1" in p["externalRefs"][0]["referenceLocator"]:
                del p["supplier"], p["versionInfo"], p["externalRefs"]
        doc["relationships"] = [r for r in doc["relationships"]
                                if r["relatedSpdxElement"] != unicode[0]["SPDXID"]]
        stderr = self.check(doc, dist)
        for o in ours:
            self.assertIn(o, stderr)


if __name__ == "__main__":
    SCRIPTS, LOCK = sys.argv[1], sys.argv[2]
    del sys.argv[1:3]
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(1 if not result.wasSuccessful() else 77 if result.skipped else 0)
