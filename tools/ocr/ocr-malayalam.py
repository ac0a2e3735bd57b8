#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Legibility check of the Malayalam bitmap glyphs with an independent reader (tesseract).

Each paragraph (a UTF-8 file in paragraphs/) is typed as the editor's key codes (the key table
of fonts/tolu-font.txt: visual order, conjuncts with a visible virama, pre-base signs before
their consonant) and laid out as the editor paints text: glyph advance width + 2, space 5 px,
the editor's 12 px line pitch, black on white, lines wrapped at a given width. The picture is
enlarged N times (nearest neighbour) and read with `tesseract IMG OUT -l mal --psm 6`; the
character error rate is the Levenshtein distance to the truth divided by its length.

Both texts are normalised alike before comparing: ZWJ/ZWNJ removed, NFD (so the two-part vowel
signs equal their parts), atomic chillus written as consonant + virama (tesseract writes them
that way), whitespace collapsed. The vowels that the font writes as two glyphs (ആ is അ and ാ side
by side, ഓ ഔ ഈ ഊ ഐ and the sign ൈ likewise) are read as the two: the vowel and a vowel sign,
a spelling Unicode asks not to use but which looks the same; it is folded into the letter in
both texts (--strict keeps it apart). A conjunct drawn with a visible virama is the same Unicode
(C + U+0D4D + C) as the ligature.

The paragraphs are in two sets: "tuned-*" were looked at while the glyphs were drawn;
"heldout-*" were written before a drawing pass and kept out of it, so they tell whether a change
helps in general. Figures are given per paragraph, per set (edits summed over the set) and per
enlargement; each figure sums the runs at the line widths given (default 600 and 520 px, two
different line breaks of the same text).

--ttf compares with TrueType fonts rendered in grey at a pixel size whose ka is as tall as the
given body heights (default 7 and 8 px), the same line breaks, the same pitch and enlargement.

Usage: /usr/bin/python3 ocr-malayalam.py [--font SOURCE] [--scales 3,4,5] [--widths 600,520]
       [--set tuned|heldout|all] [--ttf [--bodies 7,8]] [--strict] [--confusions] [-v]
       [-j 6]
       [--out DIR] [PARAGRAPH.txt ...]
"""
import argparse
import collections
import concurrent.futures
import glob
import os
import re
import subprocess
import sys
import unicodedata

from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = os.path.join(HERE, "..", "..", "fonts", "tolu-font.txt")
PARAGRAPHS = os.path.join(HERE, "paragraphs")
TTFS = {
    "Rachana": "/usr/share/fonts/truetype/malayalam/Rachana-Regular.ttf",
    "Meera": "/usr/share/fonts/truetype/malayalam/Meera-Regular.ttf",
    "Noto Sans Malayalam": "/usr/share/fonts/truetype/noto/NotoSansMalayalam-Regular.ttf",
}
PITCH, SPACE, MARGIN = 12, 5, 8

VIRAMA = "\u0d4d"
RA = "\u0d30"
PREBASE = {"\u0d46": ["sign-e"], "\u0d47": ["sign-ee"], "\u0d48": ["sign-e", "sign-e"]}
SPLIT = {  # two-part vowel signs: (before, after)
    "\u0d4a": ("sign-e", "sign-aa"),
    "\u0d4b": ("sign-ee", "sign-aa"),
    "\u0d4c": ("sign-e", "sign-au"),
}
COMPOSITE = {  # independent vowels written as two glyphs
    "\u0d06": ["vowel-a", "sign-aa"],
    "\u0d08": ["vowel-i", "sign-au"],
    "\u0d0a": ["vowel-u", "sign-au"],
    "\u0d10": ["sign-e", "vowel-e"],
    "\u0d13": ["vowel-o", "sign-aa"],
    "\u0d14": ["vowel-o", "sign-au"],
}


def load_font(path):
    """Glyphs of the font source: name -> (width, [10 row strings]); unicode -> name; key -> name."""
    glyphs, by_char, keys = {}, {}, {}
    lines = open(path, encoding="utf-8").read().splitlines()
    i = 0
    while i < len(lines):
        m = re.match(r"\s*glyph\s+(\d+)\s+(\S+)\s+(?:(U\+[0-9A-Fa-f+]+)\s+)?width\s+(\d+)", lines[i])
        p = lines[i].split()
        if len(p) == 4 and p[0] == "key":
            keys[chr(int(p[1]))] = p[3]
        if not m:
            i += 1
            continue
        rows = [l.strip()[1:-1] for l in lines[i + 1 : i + 11]]
        glyphs[m.group(2)] = (int(m.group(4)), rows)
        if m.group(3):
            cps = m.group(3)[2:].split("+")
            by_char["".join(chr(int(c, 16)) for c in cps)] = m.group(2)
        i += 11
    return glyphs, by_char, keys


def to_glyphs(text, by_char, keys):
    """Unicode Malayalam -> glyph names in visual order (None for a space)."""
    out = []
    i, n = 0, len(text)
    cons = lambda c: "\u0d15" <= c <= "\u0d39"
    while i < n:
        c = text[i]
        if c == " ":
            out.append(None)
            i += 1
        elif c in COMPOSITE:
            out += COMPOSITE[c]
            i += 1
        elif cons(c):
            # a cluster C (virama C)*, then an optional vowel sign
            cl = [c]
            i += 1
            while i + 1 < n and text[i] == VIRAMA and cons(text[i + 1]):
                cl.append(text[i + 1])
                i += 2
            ra = len(cl) > 1 and cl[-1] == RA
            if ra:
                cl.pop()
            sign = text[i] if i < n and "\u0d3e" <= text[i] <= "\u0d57" and text[i] != VIRAMA else None
            if sign:
                i += 1
            head = []
            for k in cl[:-1]:
                head += [by_char[k], "virama"]
            last = (["ra-sign"] if ra else []) + [by_char[cl[-1]]]
            if sign in PREBASE:
                last = PREBASE[sign] + last
            elif sign in SPLIT:
                last = [SPLIT[sign][0]] + last + [SPLIT[sign][1]]
            elif sign:
                last = last + [by_char[sign]]
            out += head + last
        elif c in ("\u200c", "\u200d"):
            i += 1
        elif c in by_char:
            out.append(by_char[c])
            i += 1
        elif c in keys:  # digits and punctuation: the shared glyphs
            out.append(keys[c])
            i += 1
        else:
            sys.exit(f"the font cannot write {c!r} (U+{ord(c):04X})")
    return out


def lay_out(names, glyphs, maxw):
    """Words of glyphs wrapped as the editor does: a list of lines, each a list of words."""
    words, cur = [], []
    for g in names + [None]:
        if g is None:
            if cur:
                words.append(cur)
            cur = []
        else:
            cur.append(glyphs[g])
    lines, line, pen = [], [], 0
    for word in words:
        ww = sum(w + 2 for w, _ in word)
        if line and pen + ww > maxw:
            lines.append(line)
            line, pen = [], 0
        line.append(word)
        pen += ww + SPACE
    lines.append(line)
    return lines


def render_ours(lines, maxw):
    img = Image.new("L", (maxw + 2 * MARGIN, len(lines) * PITCH + 2 * MARGIN), 255)
    px = img.load()
    for li, ln in enumerate(lines):
        x, y0 = MARGIN, MARGIN + li * PITCH
        for word in ln:
            for w, rows in word:
                for r, row in enumerate(rows):
                    for cx, ch in enumerate(row):
                        if ch == "#":
                            px[x + cx, y0 + r] = 0
                x += w + 2
            x += SPACE
    return img


def line_texts(text, lines):
    """Split the Unicode paragraph into the same lines as the bitmap rendering."""
    words = text.split()
    out, k = [], 0
    for ln in lines:
        out.append(" ".join(words[k : k + len(ln)]))
        k += len(ln)
    return out


def ttf_size(ttf, body):
    """The whole pixel size at which ka comes nearest to `body` pixels tall, and its height
    (measured at 100 px)."""
    f = ImageFont.truetype(ttf, 100, layout_engine=ImageFont.Layout.RAQM)
    box = f.getbbox("\u0d15")
    size = round(body * 100 / (box[3] - box[1]))
    return size, size * (box[3] - box[1]) / 100


def render_ttf(texts, ttf, size):
    f = ImageFont.truetype(ttf, size, layout_engine=ImageFont.Layout.RAQM)
    w = max(int(f.getlength(t)) for t in texts) + 2 * MARGIN
    img = Image.new("L", (w, len(texts) * PITCH + 2 * MARGIN + int(size)), 255)
    d = ImageDraw.Draw(img)
    for i, t in enumerate(texts):
        d.text((MARGIN, MARGIN + i * PITCH), t, font=f, fill=0)
    return img


# Independent vowels that the font writes as two glyphs, and the two-sign spelling a reader
# (and tesseract) gives them: a vowel followed by a vowel sign, which Unicode asks not to use
# but which looks the same.
TWO_PART = (("അ\u0d3e", "ആ"), ("ഒ\u0d3e", "ഓ"), ("ഒ\u0d57", "ഔ"), ("ഇ\u0d57", "ഈ"), ("ഉ\u0d57", "ഊ"),
            ("\u0d46എ", "ഐ"), ("\u0d46\u0d46", "\u0d48"))


def norm(s, two_part=True):
    s = s.replace("\u200c", "").replace("\u200d", "")
    if two_part:
        for seq, letter in TWO_PART:
            s = s.replace(seq, letter)
    s = unicodedata.normalize("NFD", s)
    for ch, base in (("\u0d7a", "ണ"), ("\u0d7b", "ന"), ("\u0d7c", "ര"), ("\u0d7d", "ല"), ("\u0d7e", "ള")):
        s = s.replace(ch, base + VIRAMA)
    return " ".join(s.split())


def align(a, b):
    """Levenshtein distance from a (truth) to b, and the edit operations (truth, got)."""
    n, m = len(a), len(b)
    d = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        d[i][0] = i
    for j in range(m + 1):
        d[0][j] = j
    for i in range(1, n + 1):
        for j in range(1, m + 1):
            d[i][j] = min(d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1]))
    ops, i, j = [], n, m
    while i or j:
        if i and j and d[i][j] == d[i - 1][j - 1] + (a[i - 1] != b[j - 1]):
            if a[i - 1] != b[j - 1]:
                ops.append((a[i - 1], b[j - 1]))
            i, j = i - 1, j - 1
        elif i and d[i][j] == d[i - 1][j] + 1:
            ops.append((a[i - 1], ""))
            i -= 1
        else:
            ops.append(("", b[j - 1]))
            j -= 1
    return d[n][m], ops[::-1]


def ocr(img, scale, out):
    big = img.resize((img.width * scale, img.height * scale), Image.NEAREST)
    big.save(out + ".png")
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    subprocess.run(["tesseract", out + ".png", out, "-l", "mal", "--psm", "6"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    return open(out + ".txt", encoding="utf-8").read()


def show(ch):
    if not ch:
        return "-"
    return "".join(c if unicodedata.category(c)[0] != "M" else "\u25cc" + c for c in ch)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("paragraphs", nargs="*", help="paragraph files (default: all in paragraphs/)")
    ap.add_argument("--font", default=FONT)
    ap.add_argument("--scales", default="3,4,5", help="enlargements (nearest neighbour)")
    ap.add_argument("--widths", default="600,520", help="line widths in pixels (one run each)")
    ap.add_argument("--set", default="all", choices=("tuned", "heldout", "all"))
    ap.add_argument("--ttf", action="store_true", help="compare with TrueType fonts")
    ap.add_argument("--bodies", default="7,8", help="TrueType ka heights in pixels")
    ap.add_argument("--strict", action="store_true",
                    help="do not fold the two-sign spellings of the two-glyph vowels (ആ as അ + ാ ...)")
    ap.add_argument("--confusions", action="store_true", help="list the edits, most frequent first")
    ap.add_argument("-v", action="store_true", help="print the OCR text")
    ap.add_argument("-j", type=int, default=6, help="tesseract processes at a time")
    ap.add_argument("--out", default="/tmp/tolu-ocr-malayalam")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)

    files = a.paragraphs or sorted(glob.glob(os.path.join(PARAGRAPHS, "*.txt")))
    if a.set != "all":
        files = [f for f in files if os.path.basename(f).startswith(a.set + "-")]
    scales = [int(s) for s in a.scales.split(",")]
    widths = [int(w) for w in a.widths.split(",")]
    glyphs, by_char, keys = load_font(a.font)

    readers = [("TOLU", None)]
    if a.ttf:
        for name, path in TTFS.items():
            for body in [int(b) for b in a.bodies.split(",")]:
                size, ka = ttf_size(path, body)
                readers.append((f"{name} {size}px (ka {ka:.1f})", (path, size)))

    paras, jobs = [], []
    for f in files:
        name = os.path.splitext(os.path.basename(f))[0]
        text = " ".join(open(f, encoding="utf-8").read().split())
        truth = norm(text, not a.strict)
        names = to_glyphs(text, by_char, keys)
        paras.append((name, truth))
        for width in widths:
            lines = lay_out(names, glyphs, width)
            for reader, spec in readers:
                img = render_ours(lines, width) if spec is None else render_ttf(line_texts(text, lines), *spec)
                for scale in scales:
                    tag = f"{name}-{reader.replace(' ', '_')}-{scale}x-{width}"
                    jobs.append((name, truth, reader, scale, img, os.path.join(a.out, tag)))

    def run(job):
        name, truth, reader, scale, img, out = job
        got = norm(ocr(img, scale, out), not a.strict)
        e, ops = align(truth, got)
        return name, reader, scale, e, ops, got

    edits = collections.defaultdict(int)  # (paragraph, reader, scale) -> edits
    confusions = collections.Counter()
    with concurrent.futures.ThreadPoolExecutor(a.j) as pool:
        for name, reader, scale, e, ops, got in pool.map(run, jobs):
            edits[name, reader, scale] += e
            if reader == "TOLU":
                confusions.update(ops)
            if a.v:
                print(f"[{name} {reader} {scale}x] {got}")

    nw = len(widths)
    col = max(len(r) for r, _ in readers) + 2
    print(f"Character error rate, tesseract -l mal --psm 6, enlarged {a.scales}x (nearest), "
          f"line widths {a.widths} px, pitch {PITCH} px")
    for reader, _ in readers:
        print(f"\n{reader:<{col}}" + "".join(f"{f'{s}x':>8}" for s in scales) + "    mean")
        for group in ("tuned", "heldout"):
            members = [(n, t) for n, t in paras if n.startswith(group + "-")]
            if not members:
                continue
            for n, t in members:
                r = [edits[n, reader, s] / (len(t) * nw) for s in scales]
                print(f"  {n:<{col - 2}}" + "".join(f"{x:8.3f}" for x in r) + f"{sum(r) / len(r):8.3f}")
            total = sum(len(t) for _, t in members) * nw
            r = [sum(edits[n, reader, s] for n, _ in members) / total for s in scales]
            print(f"  {group + ' (all)':<{col - 2}}" + "".join(f"{x:8.3f}" for x in r)
                  + f"{sum(r) / len(r):8.3f}")
    if a.confusions:
        print("\nedits of the TOLU runs (truth -> read), most frequent first:")
        for (t, g), k in confusions.most_common(40):
            print(f"  {k:4d}  {show(t)} -> {show(g)}")
    print("\nimages and OCR text:", a.out)


if __name__ == "__main__":
    main()
