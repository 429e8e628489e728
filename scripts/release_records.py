#!/usr/bin/env python3
"""The release's records, made and checked by scripts/release.sh from the link records of its builds
(build/release/PRESET/NAME.linked, see scripts/linked_code.py) and the page's npm lock file.

    release_records.py buildinfo --version V --commit C --built-from TEXT --records DIR --lock LOCK --dist DIST
        kickpose.buildinfo for the source tarball: the version and commit, the Debian packages (with
        their versions) of the build's tools and of every library linked in, the npm packages, and
        the checksums of the packages in DIST
    release_records.py sbom --version V --commit C --built-from TEXT --records DIR --lock LOCK --dist DIST
                            --package FILE=RECORD...
        an SPDX 2.3 document (JSON) of the packages in DIST: each with its checksum, what it holds
        (FILE's program's link record RECORD, under DIR; no RECORD for the source) and under which
        licence, what it loads as shared libraries
    release_records.py check-sbom --sbom FILE --dist DIST
        fails unless the bill of materials describes every package in DIST with its checksum, every
        relationship names an element of the document, every LicenseRef has its text, and every
        licence expression parses (node's spdx-expression-parse, Debian's node-spdx-expression-parse)
    release_records.py npm-notices --lock LOCK --notices FILE
        fails unless FILE names every npm package the page carries (not the test tools)
    release_records.py versions --version V --dist DIST --scratch DIR
        the version as each package names it, in every place (file names, manifest, version
        resource, --version, control file, changelog, manual page, README, page footer, buildinfo,
        bill of materials); fails unless all name V and the manual page's date is the changelog's

Everything written depends on the inputs alone (no time but SOURCE_DATE_EPOCH, no folder names), so
that two builds of one commit write the same bytes.
"""
import argparse
import base64
import datetime
import gzip
import hashlib
import json
import os
import re
import subprocess
import sys
import tarfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import linked_code  # noqa: E402

# The tools of the build, beside the owners of what is linked in: the compilers and linkers of the
# four builds, CMake and Ninja, what packs the packages.
TOOLS = ["cmake", "ninja-build", "gcc-12", "g++-12", "cpp-12", "binutils", "libc6-dev", "libstdc++-12-dev",
         "libpng-dev", "zlib1g-dev", "g++-mingw-w64-i686-posix", "g++-mingw-w64-x86-64-posix",
         "gcc-mingw-w64-i686-posix", "gcc-mingw-w64-x86-64-posix", "binutils-mingw-w64-i686",
         "binutils-mingw-w64-x86-64", "mingw-w64-i686-dev", "mingw-w64-x86-64-dev", "libz-mingw-w64-dev",
         "emscripten", "clang-14", "lld-14", "binaryen", "nodejs", "npm", "zip", "gzip", "tar", "dpkg",
         "dpkg-dev", "git"]


def epoch():
    return int(os.environ.get("SOURCE_DATE_EPOCH", "0"))


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def installed(packages):
    """{package: version} of the Debian packages installed among PACKAGES."""
    run = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${Version} ${db:Status-Status}\n", *packages],
                         capture_output=True, text=True)
    out = {}
    for line in run.stdout.splitlines():
        name, version, status = (line.split(" ") + ["", ""])[:3]
        if status == "installed":
            out[name] = version
    return out


def owners(paths):
    """{path: Debian package} of the files PATHS: the package of the file a path leads to (for a shared
    library the linker was given as its link, libpng.so say, the runtime package the program depends
    on, not the -dev package of the link), else of the path itself; each looked for under both names
    a merged /usr gives it (/lib and /usr/lib), as dpkg knows only one."""
    def names(p):
        out = []
        for q in (os.path.realpath(p), p):
            for a, b in (("", ""), ("/usr/lib/", "/lib/"), ("/lib/", "/usr/lib/")):
                if q.startswith(a) and b + q[len(a):] not in out:
                    out.append(b + q[len(a):])
        return out
    candidates = {p: names(p) for p in paths}
    run = subprocess.run(["dpkg-query", "-S", *sorted({n for ns in candidates.values() for n in ns})],
                         capture_output=True, text=True)
    known = {}
    for line in run.stdout.splitlines():
        m = re.match(r"^([^:,]+)(?::[\w-]+)?(?:, [^:]+)*: (.+)$", line)
        if m:
            known.setdefault(m.group(2), m.group(1))
    out = {}
    for p, ns in candidates.items():
        found = [known[n] for n in ns if n in known]
        if found:
            out[p] = found[0]
    return out


def records_of(records_dir):
    """{RECORD (PRESET/NAME): {component: [inputs]}} of every link record under RECORDS_DIR."""
    out = {}
    for preset in sorted(os.listdir(records_dir)):
        folder = os.path.join(records_dir, preset)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            if name.endswith(".linked"):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                    found, unknown = linked_code.sort_record(f.read())
                if unknown:
                    sys.exit(f"{preset}/{name}: inputs of no known project: {' '.join(unknown)}")
                out[f"{preset}/{name.removesuffix('.linked')}"] = found
    return out


def input_path(shown):
    return shown.split("(", 1)[0]


def component_packages(records):
    """{record: {component: {Debian package: version}}} of every component outside kickpose in RECORDS:
    the packages its inputs come from."""
    def sources(component, shown):
        """The files a component's inputs come from: data compiled into the program's own code is
        named by the file it was made from."""
        source = linked_code.DATA_SOURCES.get(component)
        return [source] if source else [input_path(s) for s in shown]
    paths = {p for found in records.values() for c, shown in found.items() if c != "kickpose"
             for p in sources(c, shown)}
    owner = owners(paths)
    versions = installed(sorted(set(owner.values())))
    out = {}
    for record, found in records.items():
        for component, shown in found.items():
            if component == "kickpose":
                continue
            for path in sources(component, shown):
                package = owner.get(path)
                if package:
                    out.setdefault(record, {}).setdefault(component, {})[package] = versions.get(package, "NOASSERTION")
    return out


def npm_packages(lock_path, dev, installed_in=None):
    """[(name, version, licence, integrity)] of the lock file's packages: the shipped ones, or with DEV
    the build's and the tests' tools as well; an optional package (one of a tool's builds for each
    platform) only when it is installed under INSTALLED_IN."""
    with open(lock_path, encoding="utf-8") as f:
        lock = json.load(f)
    out = []
    for key, p in sorted(lock.get("packages", {}).items()):
        if not key.startswith("node_modules/") or (p.get("dev") and not dev):
            continue
        if p.get("optional") and not (installed_in and os.path.isdir(os.path.join(installed_in, key))):
            continue
        out.append((key.rsplit("node_modules/", 1)[1], p.get("version", ""), p.get("license", "NOASSERTION"),
                    p.get("integrity", "")))
    return out


def dist_files(dist):
    return sorted(f for f in os.listdir(dist) if os.path.isfile(os.path.join(dist, f))
                  and f != "SHA256SUMS" and not f.endswith(".spdx.json"))


def buildinfo(a):
    records = records_of(a.records)
    tools = installed(TOOLS)
    for components in component_packages(records).values():
        for packages in components.values():
            tools.update(packages)
    with open("/etc/os-release", encoding="utf-8") as f:
        origin = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line).get("PRETTY_NAME", "")
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
    lines = [
        "Format: 1.0",
        "Source: kickpose",
        f"Version: {a.version}",
        f"Commit: {a.commit}",
        f"Built-From: {a.built_from}",
        f"Commit-Date: {datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc):%a, %d %b %Y %H:%M:%S +0000}",
        f"Build-Architecture: {arch}",
        f"Build-Origin: {origin.strip(chr(34))}",
        f"Build-Environment: SOURCE_DATE_EPOCH={epoch()} TZ=UTC LC_ALL=C.UTF-8 umask 022; scripts/release.sh, "
        "each preset configured afresh in build/release/PRESET without CFLAGS, CXXFLAGS, CPPFLAGS, LDFLAGS",
        "Installed-Build-Depends:",
    ]
    names = sorted(tools)
    lines += [f" {n} (= {tools[n]}){',' if i + 1 < len(names) else ''}" for i, n in enumerate(names)]
    lines.append("Npm-Packages:")
    npm = npm_packages(a.lock, dev=True, installed_in=os.path.join(a.records, "web", "npm"))
    lines += [f" {n} (= {v}) {integrity}" for n, v, _, integrity in npm]
    lines.append("Checksums-Sha256:")
    for f in dist_files(a.dist):
        path = os.path.join(a.dist, f)
        lines.append(f" {sha256(path)} {os.path.getsize(path)} {f}")
    print("\n".join(lines))


def spdx_id(text):
    return re.sub(r"[^A-Za-z0-9.-]", "-", text)


def sbom(a):
    records = records_of(a.records)
    debian = component_packages(records)
    arch = subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True).stdout.strip()
    created = datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")
    packages, relationships, used_refs = [], [], set()
    described = []
    source_id = None

    def licence_refs(expression):
        used_refs.update(re.findall(r"LicenseRef-[\w.-]+", expression))

    components_added = set()

    def component(component_id, record):
        name, licence, linkage, _ = linked_code.COMPONENTS[component_id]
        owners_of = debian.get(record, {}).get(component_id, {})
        # One element a component and the Debian packages it comes from (a target's own GCC, say).
        ident = "SPDXRef-Component-" + spdx_id("-".join([component_id, *sorted(owners_of)]))
        if ident not in components_added:
            components_added.add(ident)
            licence_refs(licence)
            entry = {"SPDXID": ident, "name": name, "downloadLocation": "NOASSERTION", "filesAnalyzed": False,
                     "licenseConcluded": licence, "licenseDeclared": licence, "copyrightText": "NOASSERTION",
                     "primaryPackagePurpose": "LIBRARY"}
            if owners_of:
                entry["versionInfo"] = " ".join(f"{v}" for _, v in sorted(owners_of.items()))
                entry["supplier"] = "Organization: Debian"
                entry["externalRefs"] = [
                    {"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                     "referenceLocator": f"pkg:deb/debian/{p}@{v}?arch={arch}"}
                    for p, v in sorted(owners_of.items())]
                entry["comment"] = "From the Debian package " + ", ".join(sorted(owners_of)) + f"; {linkage} linking."
            packages.append(entry)
        return ident, linkage

    for spec in a.package:
        file, _, record = spec.partition("=")
        path = os.path.join(a.dist, file)
        ident = f"SPDXRef-Package-{spdx_id(file)}"
        described.append(ident)
        holds = ["MIT"]
        entry = {"SPDXID": ident, "name": file, "versionInfo": a.version, "packageFileName": file,
                 "supplier": "Organization: the kickpose authors", "downloadLocation": "NOASSERTION",
                 "filesAnalyzed": False, "checksums": [{"algorithm": "SHA256", "checksumValue": sha256(path)}],
                 "licenseDeclared": "MIT", "copyrightText": "Copyright (c) 2026 the kickpose authors",
                 "comment": f"Built from {a.built_from}."}
        if not record:
            entry["primaryPackagePurpose"] = "SOURCE"
            source_id = ident
        else:
            entry["primaryPackagePurpose"] = "APPLICATION"
            found = records.get(record)
            if found is None:
                sys.exit(f"no link record {record} under {a.records}")
            wanted = [c for c in found if c != "kickpose"]
            if record.startswith("web/"):
                # The page's script holds emscripten's JavaScript run-time, whatever its core links.
                if "emscripten" not in wanted:
                    wanted.append("emscripten")
            for component_id in sorted(wanted):
                cid, linkage = component(component_id, record)
                relationships.append({"spdxElementId": ident, "relatedSpdxElement": cid,
                                      "relationshipType": "CONTAINS" if linkage == "static" else "DYNAMIC_LINK"})
                if linkage == "static":
                    holds.append(linked_code.COMPONENTS[component_id][1])
            if record.startswith("web/"):
                for name, version, licence, integrity in npm_packages(a.lock, dev=False):
                    nid = f"SPDXRef-Npm-{spdx_id(name)}"
                    if nid not in components_added:
                        components_added.add(nid)
                        npm_entry = {"SPDXID": nid, "name": name, "versionInfo": version,
                                     "downloadLocation": f"https://registry.npmjs.org/{name}/-/{name.split('/')[-1]}-{version}.tgz",
                                     "filesAnalyzed": False, "licenseConcluded": licence, "licenseDeclared": licence,
                                     "copyrightText": "NOASSERTION", "primaryPackagePurpose": "LIBRARY",
                                     "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                                                       "referenceLocator": f"pkg:npm/{name}@{version}"}]}
                        if integrity.startswith("sha512-"):
                            npm_entry["checksums"] = [{"algorithm": "SHA512", "checksumValue":
                                                       base64.b64decode(integrity[7:]).hex()}]
                        packages.append(npm_entry)
                    relationships.append({"spdxElementId": ident, "relatedSpdxElement": nid,
                                          "relationshipType": "CONTAINS"})
                    holds.append(licence)
        unique = []
        for h in holds:
            if h not in unique:
                unique.append(h)
        entry["licenseConcluded"] = " AND ".join(f"({h})" if " " in h and len(unique) > 1 else h for h in unique)
        packages.insert(len(described) - 1, entry)
    for ident in described:
        relationships.insert(0, {"spdxElementId": "SPDXRef-DOCUMENT", "relatedSpdxElement": ident,
                                 "relationshipType": "DESCRIBES"})
        if source_id and ident != source_id:
            relationships.append({"spdxElementId": ident, "relatedSpdxElement": source_id,
                                  "relationshipType": "GENERATED_FROM"})
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": f"kickpose-{a.version}",
        "documentNamespace": f"https://kickpose.example.org/spdx/kickpose-{a.version}-{a.commit}",
        "creationInfo": {"created": created,
                         "creators": ["Organization: the kickpose authors", "Tool: kickpose-release_records.py"]},
        "documentDescribes": described,
        "packages": packages,
        "relationships": relationships,
        "hasExtractedLicensingInfos": [{"licenseId": r, "extractedText": linked_code.LICENCE_REFS[r]}
                                       for r in sorted(used_refs)],
    }
    json.dump(document, sys.stdout, indent=1, sort_keys=False, ensure_ascii=False)
    print()


# Parses each licence expression given on standard input (one a line); prints the ones that do not.
EXPRESSIONS_JS = """
const parse = require('spdx-expression-parse');
const lines = require('fs').readFileSync(0, 'utf8').split('\\n').filter(Boolean);
for (const e of lines) { try { parse(e); } catch (err) { console.log(e + ': ' + err.message); } }
"""


def check_sbom(a):
    with open(a.sbom, encoding="utf-8") as f:
        doc = json.load(f)
    bad = []
    for key in ("spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace", "creationInfo", "packages"):
        if key not in doc:
            bad.append(f"no {key}")
    if doc.get("spdxVersion") != "SPDX-2.3":
        bad.append(f"spdxVersion {doc.get('spdxVersion')}")
    ids = {p["SPDXID"] for p in doc.get("packages", [])}
    for r in doc.get("relationships", []):
        for k in ("spdxElementId", "relatedSpdxElement"):
            if r[k] != "SPDXRef-DOCUMENT" and r[k] not in ids:
                bad.append(f"a relationship names {r[k]}, which the document does not hold")
    by_file = {p.get("packageFileName"): p for p in doc.get("packages", [])}
    described = set(doc.get("documentDescribes", []))
    for f in dist_files(a.dist):
        p = by_file.get(f)
        if not p:
            bad.append(f"{f} is not described")
            continue
        if p["SPDXID"] not in described:
            bad.append(f"{f} is not among documentDescribes")
        sums = [c["checksumValue"] for c in p.get("checksums", []) if c["algorithm"] == "SHA256"]
        if sums != [sha256(os.path.join(a.dist, f))]:
            bad.append(f"{f}: its SHA256 in the document is not the file's")
        if not any(r["spdxElementId"] == p["SPDXID"] and r["relationshipType"] in ("CONTAINS", "GENERATED_FROM")
                   for r in doc.get("relationships", [])) and p.get("primaryPackagePurpose") != "SOURCE":
            bad.append(f"{f}: the document says nothing it holds")
    expressions = sorted({p[k] for p in doc.get("packages", []) for k in ("licenseConcluded", "licenseDeclared")
                          if p.get(k) not in (None, "NOASSERTION", "NONE")})
    refs = {r["licenseId"] for r in doc.get("hasExtractedLicensingInfos", []) if r.get("extractedText")}
    for e in expressions:
        for ref in re.findall(r"LicenseRef-[\w.-]+", e):
            if ref not in refs:
                bad.append(f"{ref} has no text in hasExtractedLicensingInfos")
    run = subprocess.run(["node", "-e", EXPRESSIONS_JS], input="\n".join(expressions), capture_output=True,
                         text=True, env={**os.environ, "NODE_PATH": "/usr/share/nodejs"})
    if run.returncode != 0:
        bad.append(f"the licence expressions could not be parsed: {run.stderr.strip()}")
    bad += [f"licence expression {line}" for line in run.stdout.splitlines()]
    # A shared library a package loads is named by the Debian package the program depends on, with its
    # version, supplier and package URL; every program carries the Unicode data of its checks of names.
    by_id = {p["SPDXID"]: p for p in doc.get("packages", [])}
    for r in doc.get("relationships", []):
        lib = by_id.get(r["relatedSpdxElement"])
        if r["relationshipType"] != "DYNAMIC_LINK" or lib is None:
            continue
        purls = [e["referenceLocator"] for e in lib.get("externalRefs", []) if e.get("referenceType") == "purl"]
        if not lib.get("versionInfo") or not lib.get("supplier") or not purls:
            bad.append(f"{lib['name']}: no version, supplier or package URL")
        bad += [f"{lib['name']}: {u} is a development package, not the one the program loads"
                for u in purls if re.match(r"^pkg:deb/[^/]+/[^@]+-dev@", u)]
    for p in doc.get("packages", []):
        if p.get("primaryPackagePurpose") != "APPLICATION":
            continue
        held = [by_id.get(r["relatedSpdxElement"], {}) for r in doc.get("relationships", [])
                if r["spdxElementId"] == p["SPDXID"] and r["relationshipType"] == "CONTAINS"]
        if not any("Unicode-DFS-2016" in h.get("licenseConcluded", "") for h in held):
            bad.append(f"{p['name']}: the Unicode data of its checks of names is not among what it holds")
    for b in bad:
        print(f"{a.sbom}: {b}", file=sys.stderr)
    if not bad:
        print(f"   {os.path.basename(a.sbom)}: {len(doc['packages'])} packages, {len(doc['relationships'])} "
              f"relationships, {len(expressions)} licence expressions, all well formed; every package described")
    return 1 if bad else 0


def npm_notices(a):
    with open(a.notices, encoding="utf-8") as f:
        text = f.read()
    missing = [f"{n} {v}" for n, v, _, _ in npm_packages(a.lock, dev=False) if f"{n} {v} (npm)" not in text]
    for m in missing:
        print(f"{a.notices} lacks the notice of the npm package {m}", file=sys.stderr)
    return 1 if missing else 0


# ---- versions ----------------------------------------------------------------------------------------
def utf16_value(data, key):
    """The string VALUE after KEY in a version resource's string table (UTF-16LE, 32-bit aligned)."""
    k = (key + "\0").encode("utf-16le")
    i = data.find(k)
    if i < 0:
        return None
    i += len(k)
    while i % 4:
        i += 1
    j = i
    while data[j:j + 2] != b"\0\0":
        j += 2
    return data[i:j].decode("utf-16le")


def exe_versions(data):
    out = {}
    m = re.search(rb'<assemblyIdentity type="win32" name="kickpose" version="([0-9.]+)"', data)
    out["manifest"] = m.group(1).decode() if m else None
    i = data.find(b"\xbd\x04\xef\xfe")
    if i >= 0:
        ms, ls, pms, pls = (int.from_bytes(data[i + o:i + o + 4], "little") for o in (8, 12, 16, 20))
        out["FILEVERSION"] = f"{ms >> 16}.{ms & 0xffff}.{ls >> 16}.{ls & 0xffff}"
        out["PRODUCTVERSION"] = f"{pms >> 16}.{pms & 0xffff}.{pls >> 16}.{pls & 0xffff}"
    out["FileVersion"] = utf16_value(data, "FileVersion")
    out["ProductVersion"] = utf16_value(data, "ProductVersion")
    return out


def changelog_top(text):
    version = re.match(r"^kickpose \(([^)]+)\)", text)
    date = re.search(r"\n -- [^\n]*  [A-Za-z]+, (\d+ [A-Za-z]+ \d+)", text)
    when = datetime.datetime.strptime(date.group(1), "%d %b %Y").date() if date else None
    return (version.group(1) if version else None), when


def man_header(text):
    m = re.search(r'^\.TH KICKPOSE 1 (\S+) "kickpose ([^"]+)"', text, re.M)
    return (m.group(2), datetime.date.fromisoformat(m.group(1))) if m else (None, None)


def core_names(files, version):
    """Whether the page's WebAssembly (a .wasm file, or inlined in a script as base64) holds VERSION as a
    string of its own: what the footer shows."""
    want = re.compile(rb"(?<![0-9A-Za-z.~])" + re.escape(version.encode()) + rb"\0")
    for data in files:
        blobs = [data]
        for m in re.finditer(rb"base64,([A-Za-z0-9+/=]{1000,})", data):
            blobs.append(base64.b64decode(m.group(1)))
        if any(want.search(b) for b in blobs):
            return True
    return False


def versions(a):
    v, base = a.version, re.match(r"^[0-9.]+", a.version).group(0)
    rows, bad = [], []
    os.makedirs(a.scratch, exist_ok=True)

    def row(where, got, want):
        rows.append((where, got))
        if got != want:
            bad.append(f"{where}: {got!r}, not {want!r}")

    changelog_dates = []
    for f in sorted(os.listdir(a.dist)):
        path = os.path.join(a.dist, f)
        if f.endswith(".zip"):
            folder = f.removesuffix(".zip")
            row(f"{f}: file name", folder.split("-")[1] if f.count("-") >= 2 else None, v)
            with zipfile.ZipFile(path) as z:
                names = z.namelist()
                row(f"{f}: its folder", names[0], f"{folder}/")
                read = {n.removeprefix(folder + "/"): z.read(n) for n in names if not n.endswith("/")}
            row(f"{f}: README.txt", re.match(r"^kickpose (\S+)", read["README.txt"].decode()).group(1), v)
            version, when = changelog_top(read["CHANGES.txt"].decode().replace("\r\n", "\n").replace(
                "kickpose ", "kickpose (", 1).replace("\n", ")\n", 1))
            row(f"{f}: CHANGES.txt", version, v)
            if "kickpose.exe" in read:
                ev = exe_versions(read["kickpose.exe"])
                row(f"{f}: kickpose.exe manifest", ev.get("manifest"), base + ".0")
                row(f"{f}: kickpose.exe FILEVERSION", ev.get("FILEVERSION"), base + ".0")
                row(f"{f}: kickpose.exe PRODUCTVERSION", ev.get("PRODUCTVERSION"), base + ".0")
                row(f"{f}: kickpose.exe FileVersion", ev.get("FileVersion"), v)
                row(f"{f}: kickpose.exe ProductVersion", ev.get("ProductVersion"), v)
            else:
                row(f"{f}: the page's footer (its core's version)",
                    v if core_names([d for n, d in read.items() if n.endswith((".js", ".wasm"))], v) else None, v)
        elif f.endswith(".deb") or f.endswith("-x86_64.tar.gz"):
            out = os.path.join(a.scratch, f)
            os.makedirs(out, exist_ok=True)
            if f.endswith(".deb"):
                control = subprocess.run(["dpkg-deb", "-f", path, "Version"], capture_output=True, text=True)
                row(f"{f}: control Version", control.stdout.strip(), v)
                row(f"{f}: file name", f.split("_")[1], v)
                subprocess.run(["dpkg-deb", "-x", path, out], check=True)
                top = os.path.join(out, "usr")
            else:
                row(f"{f}: file name", f.split("-")[1], v)
                with tarfile.open(path) as t:
                    t.extractall(out)
                top = os.path.join(out, f.removesuffix(".tar.gz"))
            program = subprocess.run([os.path.join(top, "bin/kickpose"), "--version"], capture_output=True, text=True)
            row(f"{f}: kickpose --version", program.stdout.strip().removeprefix("kickpose "), v)
            doc = os.path.join(top, "share/doc/kickpose")
            with gzip.open(os.path.join(doc, "changelog.gz"), "rt", encoding="utf-8") as g:
                version, when = changelog_top(g.read())
            row(f"{f}: changelog", version, v)
            changelog_dates.append(when)
            with gzip.open(os.path.join(top, "share/man/man1/kickpose.1.gz"), "rt", encoding="utf-8") as g:
                man_version, man_date = man_header(g.read())
            row(f"{f}: manual page header", man_version, v)
            row(f"{f}: manual page date", man_date, when)
            with open(os.path.join(doc, "README"), encoding="utf-8") as r:
                m = re.search(r"This is kickpose (\S+), built", r.read())
            row(f"{f}: README", m.group(1) if m else None, v)
        elif f.endswith(".tar.gz"):
            row(f"{f}: file name", f.removeprefix("kickpose-").removesuffix(".tar.gz"), v)
            with tarfile.open(path) as t:
                member = t.extractfile(f"kickpose-{v}/kickpose.buildinfo")
                info = member.read().decode() if member else ""
                cmake = t.extractfile(f"kickpose-{v}/CMakeLists.txt").read().decode()
            m = re.search(r"^Version: (\S+)$", info, re.M)
            row(f"{f}: kickpose.buildinfo", m.group(1) if m else None, v)
            m = re.search(r"^project\(kickpose VERSION ([0-9.]+)", cmake, re.M)
            row(f"{f}: CMakeLists.txt project()", m.group(1) if m else None, base)
        elif f.endswith(".spdx.json"):
            with open(path, encoding="utf-8") as s:
                doc = json.load(s)
            row(f"{f}: document name", doc["name"].removeprefix("kickpose-"), v)
            mine = {p["versionInfo"] for p in doc["packages"] if p.get("supplier") == "Organization: the kickpose authors"}
            row(f"{f}: its packages", " ".join(sorted(mine)), v)
    width = max(len(w) for w, _ in rows)
    for where, got in rows:
        print(f"   {where:<{width}}  {got}")
    if changelog_dates and changelog_dates[0]:
        committed = datetime.datetime.fromtimestamp(epoch(), datetime.timezone.utc).date()
        # The newest entry is the release's: dated when it was made, not weeks before its commit.
        age = (committed - changelog_dates[0]).days
        print(f"   the changelog's newest entry: {changelog_dates[0]}, the commit: {committed}")
        if not -1 <= age <= 14:
            bad.append(f"the changelog's newest entry is dated {changelog_dates[0]}, {age} days before the commit "
                       f"({committed}): date it when the release is made")
    for b in bad:
        print(f"version mismatch: {b}", file=sys.stderr)
    return 1 if bad else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("buildinfo", "sbom"):
        p = sub.add_parser(name)
        for option in ("--version", "--commit", "--built-from", "--records", "--lock", "--dist"):
            p.add_argument(option, required=True)
        if name == "sbom":
            p.add_argument("--package", action="append", required=True)
    p = sub.add_parser("check-sbom")
    p.add_argument("--sbom", required=True)
    p.add_argument("--dist", required=True)
    p = sub.add_parser("npm-notices")
    p.add_argument("--lock", required=True)
    p.add_argument("--notices", required=True)
    p = sub.add_parser("versions")
    p.add_argument("--version", required=True)
    p.add_argument("--dist", required=True)
    p.add_argument("--scratch", required=True)
    a = parser.parse_args()
    return {"buildinfo": buildinfo, "sbom": sbom, "check-sbom": check_sbom, "npm-notices": npm_notices,
            "versions": versions}[a.command](a) or 0


if __name__ == "__main__":
    sys.exit(main())
