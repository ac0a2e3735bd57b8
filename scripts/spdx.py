#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Puts the SPDX line that names its licence at the top of every source file
git tracks, in the file's own comment form:

    scripts/spdx.py          adds the lines that are missing, mends wrong ones
    scripts/spdx.py --check  changes nothing; names each file without its
                             line (status 1), or says so when none lacks it

The code is under GPL-3.0-or-later; the font's source under OFL-1.1 and the
AppStream metainfo under FSFAP (as debian/copyright says). Run it after
adding files: it touches only the files that lack their line.
"""
import os
import re
import subprocess
import sys

GPL = "GPL-3.0-or-later"
# Files under another licence than the code's (keep debian/copyright the same).
LICENCES = {
    "fonts/tolu-font.txt": "OFL-1.1",
    "src/hosts/window/org.example.tolu.metainfo.xml": "FSFAP",
}

# How each kind of file writes a comment line: (start, end).
HASH = ("# ", "")
SLASHES = ("// ", "")
XML = ("<!-- ", " -->")
BY_SUFFIX = {
    ".cpp": SLASHES, ".h": SLASHES, ".js": SLASHES,
    ".css": ("/* ", " */"),
    ".cmake": HASH, ".sh": HASH, ".py": HASH, ".desktop": HASH,
    ".html": XML, ".xml": XML, ".svg": XML,
    ".1": ('.\\" ', ""),
}
BY_NAME = {"CMakeLists.txt": HASH}
BY_PATH = {"fonts/tolu-font.txt": HASH}

# Data, not source: the fuzzers' inputs.
DATA = ("tests/fuzz/corpus/",)

MARK = "SPDX-License-Identifier:"
LINE = re.compile(r"SPDX-License-Identifier:\s*(\S+)")


def comment_style(path):
    if path in BY_PATH:
        return BY_PATH[path]
    name = os.path.basename(path)
    if name in BY_NAME:
        return BY_NAME[name]
    style = BY_SUFFIX.get(os.path.splitext(name)[1])
    if style:
        return style
    with open(path, "rb") as f:  # a script of its own: #!
        return HASH if f.read(2) == b"#!" else None


def first_free_line(lines):
    """The line the SPDX line goes before: after a #! line, an XML
    declaration, a doctype (browsers want it first) or a man page's
    preprocessor line."""
    if lines and re.match(r"#!|<\?xml|<!DOCTYPE|'\\\"", lines[0], re.I):
        return 1
    return 0


def tracked(root):
    out = subprocess.run(["git", "-C", root, "ls-files", "-z"], check=True,
                         capture_output=True).stdout
    return [p for p in out.decode().split("\0") if p]


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] not in ([], ["--check"]):
        sys.exit("usage: scripts/spdx.py [--check]")
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    os.chdir(root)
    wrong = []
    for path in tracked(root):
        if not os.path.isfile(path) or os.path.islink(path) or path.startswith(DATA):
            continue
        style = comment_style(path)
        if not style:
            continue
        licence = LICENCES.get(path, GPL)
        want = f"{style[0]}{MARK} {licence}{style[1]}\n"
        with open(path, encoding="utf-8", newline="") as f:
            lines = f.read().splitlines(keepends=True)
        at = next((i for i, l in enumerate(lines[:5]) if MARK in l), None)
        if at is not None and LINE.search(lines[at]).group(1) == licence:
            continue
        wrong.append(path if at is None else f"{path} (not {licence})")
        if check:
            continue
        if at is None:
            lines.insert(first_free_line(lines), want)
        else:
            lines[at] = want
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write("".join(lines))
    if check:
        for w in wrong:
            print(f"no SPDX line: {w}")
        if wrong:
            print(f"{len(wrong)} files; scripts/spdx.py adds the lines")
            return 1
        print("every source file names its licence")
    else:
        for w in wrong:
            print(f"SPDX line: {w}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
