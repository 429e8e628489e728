#!/usr/bin/env python3
"""The manual page against the program: the same options, with the same arguments, as --help shows;
the sections a manual page has; its header names the program's version and the date of the
changelog's newest entry; and groff finds nothing to warn about.

    manpage_test.py KICKPOSE MANPAGE CHANGELOG
"""
import re
import shutil
import subprocess
import sys
import unittest

KICKPOSE = None  # set from argv
MANPAGE = None
CHANGELOG = None
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]

# An option as --help lists it: two spaces, the option, perhaps one argument word, then its text.
HELP_ITEM = re.compile(r"^ {2}(--[a-z0-9][a-z0-9-]*)(?: ([A-Z][A-Za-z0-9._/]*))?(?: {2,}\S|$)")
# An option as a manual page item shows it, once its markup is taken away.
MAN_ITEM = re.compile(r"^(--[a-z0-9][a-z0-9-]*)(?: ([A-Z][A-Za-z0-9._/]*))?$")
MENTION = re.compile(r"(?<![\w-])--[a-z0-9][a-z0-9-]*")
SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES", "EXAMPLES"]
ALTERNATING = {"BI", "IB", "BR", "RB", "IR", "RI"}


def text_of(escaped):
    """A piece of roff text as it reads: font changes and the no-break marks dropped, \\- a hyphen."""
    s = re.sub(r"\\f(\[[^]]*\]|.)", "", escaped)
    s = s.replace("\\-", "-").replace("\\~", " ").replace("\\%", "").replace("\\&", "")
    return re.sub(r"\\\((..)", "?", s)


def line_text(line):
    """A source line of the page as it reads: a font macro's words joined as the macro joins them."""
    m = re.match(r"^\.([A-Z]{1,2})(?:\s+(.*))?$", line)
    if not m:
        return "" if line.startswith(".") else text_of(line)
    macro, rest = m.group(1), m.group(2) or ""
    words = [w.group(1) if w.group(1) is not None else w.group(2) for w in re.finditer(r'"([^"]*)"|(\S+)', rest)]
    if macro in ALTERNATING:
        return text_of("".join(words))
    if macro in {"B", "I", "SH", "SS"}:
        return text_of(" ".join(words))
    return ""


def sections(source):
    """Each section's source lines, by its name."""
    out, name = {}, None
    for line in source.splitlines():
        m = re.match(r'^\.SH\s+"?([^"]*)"?\s*$', line)
        if m:
            name = m.group(1)
            out[name] = []
        elif name is not None:
            out[name].append(line)
    return out


def man_options(lines):
    """The options of an OPTIONS section: the line after each .TP, as {option: argument or ''}."""
    options = {}
    for i, line in enumerate(lines[:-1]):
        if line.strip() == ".TP":
            term = line_text(lines[i + 1]).strip()
            m = MAN_ITEM.match(term)
            if not m:
                raise AssertionError("an OPTIONS item that is not one option with its argument: " + term)
            if m.group(1) in options:
                raise AssertionError("the manual page describes " + m.group(1) + " twice")
            options[m.group(1)] = m.group(2) or ""
    return options


def help_options(text):
    options = {}
    for line in text.splitlines():
        m = HELP_ITEM.match(line)
        if m:
            options[m.group(1)] = m.group(2) or ""
    return options


class ManualPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(MANPAGE, encoding="utf-8") as f:
            cls.source = f.read()
        cls.sections = sections(cls.source)
        run = subprocess.run([KICKPOSE, "--help"], capture_output=True, text=True, timeout=60)
        assert run.returncode == 0, run.stderr
        cls.help = run.stdout

    def test_sections(self):
        missing = [s for s in SECTIONS if s not in self.sections]
        self.assertEqual(missing, [], "sections missing from the manual page")
        name = "".join(line_text(l) for l in self.sections["NAME"]).strip()
        self.assertRegex(name, r"^kickpose - \S", "NAME is 'kickpose \\- what it does'")

    def test_the_same_options_as_help(self):
        in_help = help_options(self.help)
        in_man = man_options(self.sections["OPTIONS"])
        self.assertIn("--version", in_help, "the options of --help were not found in its text")
        self.assertEqual(sorted(set(in_help) - set(in_man)), [], "options of --help missing from the manual page")
        self.assertEqual(sorted(set(in_man) - set(in_help)), [], "options in the manual page that --help lacks")
        for option, arg in in_help.items():
            self.assertEqual(in_man[option], arg, "the argument of " + option + " (--help: '" + arg + "')")

    def test_every_option_mentioned_exists(self):
        known = set(help_options(self.help))
        page = "\n".join(line_text(l) for l in self.source.splitlines())
        for where, text in (("manual page", page), ("--help", self.help)):
            self.assertTrue(MENTION.findall(text), "no option found in the " + where)
            unknown = sorted(set(MENTION.findall(text)) - known)
            self.assertEqual(unknown, [], "options named in the " + where + " that the program does not take")

    def test_header_names_the_version_and_the_release_date(self):
        header = re.search(r'^\.TH KICKPOSE 1 (\S+) "([^"]*)"', self.source, re.M)
        self.assertIsNotNone(header, "no .TH KICKPOSE 1 DATE \"kickpose VERSION\" line")
        version = subprocess.run([KICKPOSE, "--version"], capture_output=True, text=True, timeout=60).stdout.strip()
        self.assertEqual(header.group(2), version, "the header's source is the program's --version")
        with open(CHANGELOG, encoding="utf-8") as f:
            changelog = f.read()
        self.assertEqual(re.match(r"^kickpose \(([^)]*)\)", changelog).group(1), version.removeprefix("kickpose "))
        day, month, year = re.search(r"\n -- [^\n]*  \w+, (\d+) (\w+) (\d+) ", changelog).groups()
        self.assertEqual(header.group(1), f"{year}-{MONTHS.index(month) + 1:02}-{int(day):02}",
                         "the header's date is that of the changelog's newest entry")

    def test_groff_has_no_warnings(self):
        groff = shutil.which("groff")
        self.assertIsNotNone(groff, "groff is not installed (scripts/install-deps.sh installs groff-base)")
        run = subprocess.run([groff, "-ww", "-man", "-z", MANPAGE], capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr), (0, ""))


if __name__ == "__main__":
    KICKPOSE = sys.argv.pop(1)
    MANPAGE = sys.argv.pop(1)
    CHANGELOG = sys.argv.pop(1)
    unittest.main(verbosity=2)
