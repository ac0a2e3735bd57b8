#!/usr/bin/python3
"""Legibility check of the Malayalam bitmap glyphs with an independent reader (tesseract).

Renders a Malayalam paragraph with the TOLU glyphs from fonts/tolu-font.txt, typed as
the editor's key codes (its key table) and laid out as the editor paints text (glyph
advance width + 2, space 5 px, 12 px line pitch, black on white), and the same lines rasterised
from Noto Sans Malayalam at about the same body height (ka 6.8 px at 12 px, 7.4 px at 13 px),
grey and thresholded, at the editor's 12 px pitch and at a roomy 18 px pitch. Every image is
enlarged 4x (nearest neighbour) and read with `tesseract IMG OUT -l mal --psm 6`; the character
error rate is the Levenshtein distance to the truth divided by its length.

Both texts are normalised alike before comparing: ZWJ/ZWNJ removed, NFD (so the two-part vowel
signs equal their parts), atomic chillus written as consonant + virama, whitespace collapsed.
A conjunct drawn with a visible virama is the same Unicode (C + U+0D4D + C) as the ligature.
The period is shared punctuation (not drawn by the Malayalam part) and is painted as a 2x2 dot.

Usage: /usr/bin/python3 ocr-malayalam.py [--out DIR] [--font PARTFILE] [--noto TTF] [--sizes 12,13]
       [--widths 600,520] [--heldout | --third] [-v]
"""
import argparse
import os
import re
import subprocess
import sys
import unicodedata

from PIL import Image, ImageDraw, ImageFont

FONT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "fonts", "tolu-font.txt")

# The paragraph (Unicode truth).  Ordinary prose: vowel signs, pre-base signs, conjuncts,
# the ra sign, chillus, anusvara.
TRUTH = (
    "കേരളം ഇന്ത്യയുടെ തെക്കേ അറ്റത്തുള്ള ഒരു ചെറിയ സംസ്ഥാനമാണ്. "
    "ഇവിടെ മഴക്കാലത്ത് പുഴകൾ നിറയും. കൃഷിയാണ് പ്രധാന തൊഴിൽ. "
    "കുട്ടികൾ രാവിലെ സ്കൂളിൽ പോകുന്നു. അവർ പുസ്തകങ്ങൾ വായിക്കും."
)

# The same paragraph as the keys typed in the editor (visual order; conjuncts with a
# visible virama; pre-base signs before their consonant).  Checked against TRUTH below.
KEYS = (
    "DkrxA ]Feteuuodq dtkeDk [ReRtetoxex {ro dcRiu sAseTlFalne. "
    "]vidq aVkeklhtete WoVkX FiRuoA. kEziulne ^WPlF dtlViH. "
    "koqeqikX rlvidh sekOxiH DWlkoFeFo. [vU WosetkmemX vluikekoA."
)

# A second paragraph, kept out of the drawing of the glyphs, to check that a
# change helps in general (--heldout).
HELDOUT_TRUTH = (
    "ഞങ്ങളുടെ ഗ്രാമത്തിൽ വലിയൊരു കുളമുണ്ട്. വേനലിൽ ധാരാളം ആളുകൾ അവിടെ നീന്താൻ വരും. "
    "ഈ വർഷം നല്ല മഴ പെയ്തു. അമ്മ ചോറും കറിയും ഉണ്ടാക്കി. അച്ഛൻ പത്രം നോക്കി. "
    "വൈകുന്നേരം ഞങ്ങൾ നദിയുടെ തീരത്തു നടന്നു."
)
HELDOUT_KEYS = (
    "Mmemxodq ^glatetiH vhidulro koxaoneqe. DvFhiH PlrlxA [lxokX [vidq FIFetlf vroA. "
    "]L vUzA Fheh aV dWueto. [aea DclRoA kRiuoA }neqlkeki. [ceCf W^tA DFlkeki. "
    "ddvkoFeDFrA MmemX Fpiuodq tIrteto FqFeFo."
)

# A third paragraph, also kept out of the drawing of the glyphs, with other words: the
# two-glyph vowels, ta and na, va and la, the u sign after ka, and the chillus (--third).
THIRD_TRUTH = (
    "ആന കാട്ടിൽ നിന്ന് വയലിലേക്ക് ഇറങ്ങി. ഈ വഴി ഊട്ടിയിലേക്കുള്ളതാണ്. ഓണത്തിന് എല്ലാവരും "
    "പുതിയ ഉടുപ്പ് വാങ്ങും. മുത്തശ്ശി കഥകൾ പറഞ്ഞു. കുരങ്ങൻ മരത്തിൽ ചാടി. പെൺകുട്ടി തുണി "
    "കഴുകി ഉണക്കാൻ ഇട്ടു. കർഷകർ വിത്ത് വിതച്ചു."
)
THIRD_KEYS = (
    "[lF klqeqiH FiFeFe vuhiDhkeke ]Rmemi. ]L vVi }LqeqiuiDhkekoxextlne. {lntetiFe `hehlvroA "
    "Wotiu }qoWeWe vlmemoA. aotetSeSi kTkX WRMeMo. kormemf artetiH clqi. dWNkoqeqi toni "
    "kVoki }nkeklf ]qeqo. kUzkU vitete vitceco."
)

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
    """Glyphs of the font source: name -> (width, [10 row strings]), and unicode -> name."""
    glyphs, by_char = {}, {}
    lines = open(path, encoding="utf-8").read().splitlines()
    i = 0
    while i < len(lines):
        m = re.match(r"\s*glyph\s+(\d+)\s+(\S+)\s+(?:(U\+[0-9A-Fa-f+]+)\s+)?width\s+(\d+)", lines[i])
        if not m:
            i += 1
            continue
        rows = [l.strip()[1:-1] for l in lines[i + 1 : i + 11]]
        w = int(m.group(4))
        glyphs[m.group(2)] = (w, rows)
        if m.group(3):
            cps = m.group(3)[2:].split("+")
            by_char["".join(chr(int(c, 16)) for c in cps)] = m.group(2)
        i += 11
    return glyphs, by_char


def load_keys(path):
    keys = {}
    for l in open(path, encoding="utf-8"):
        p = l.split()
        if len(p) == 4 and p[0] == "key":
            keys[chr(int(p[1]))] = p[3]
    return keys


def to_glyphs(text, by_char):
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
        else:
            out.append(by_char.get(c, {".": "period"}.get(c, c)))
            i += 1
    return out


def render_ours(key_text, glyphs, keys, maxw, pitch=12):
    """Paint the key codes as the editor would: returns a list of lines (lists of items)."""
    period = (2, ["", "", "", "", "", "", "##", "##", "", ""])  # shared punctuation, not ours
    pen, lines, line = 0, [], []
    words = key_text.split(" ")
    for wi, word in enumerate(words):
        gl = [period if k == "." else glyphs[keys[k]] for k in word]
        ww = sum(g[0] + 2 for g in gl)
        if line and pen + ww > maxw:
            lines.append(line)
            line, pen = [], 0
        line.append(gl)
        pen += ww + 5
    lines.append(line)
    margin = 8
    img = Image.new("L", (maxw + 2 * margin, len(lines) * pitch + 2 * margin), 255)
    px = img.load()
    for li, ln in enumerate(lines):
        x = margin
        y0 = margin + li * pitch
        for gl in ln:
            for w, rows in gl:
                for r, row in enumerate(rows):
                    for cx, ch in enumerate(row):
                        if ch == "#":
                            px[x + cx, y0 + r] = 0
                x += w + 2
            x += 5
    return img, lines


def line_texts(text, lines):
    """Split the Unicode paragraph into the same lines as the bitmap rendering."""
    words = text.split(" ")
    out, k = [], 0
    for ln in lines:
        out.append(" ".join(words[k : k + len(ln)]))
        k += len(ln)
    return out


def render_ttf(texts, ttf, size, pitch):
    f = ImageFont.truetype(ttf, size, layout_engine=ImageFont.Layout.RAQM)
    w = max(int(f.getlength(t)) for t in texts) + 16
    img = Image.new("L", (w, len(texts) * pitch + 16 + size), 255)
    d = ImageDraw.Draw(img)
    for i, t in enumerate(texts):
        d.text((8, 8 + i * pitch), t, font=f, fill=0)
    return img


def norm(s):
    s = s.replace("\u200c", "").replace("\u200d", "")
    s = unicodedata.normalize("NFD", s)
    for ch, base in (("\u0d7a", "ണ"), ("\u0d7b", "ന"), ("\u0d7c", "ര"), ("\u0d7d", "ല"), ("\u0d7e", "ള")):
        s = s.replace(ch, base + VIRAMA)
    return " ".join(s.split())


def lev(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def ocr(img, out):
    big = img.resize((img.width * 4, img.height * 4), Image.NEAREST)
    big.save(out + ".png")
    subprocess.run(["tesseract", out + ".png", out, "-l", "mal", "--psm", "6"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return open(out + ".txt", encoding="utf-8").read()


def x_height(ttf, size):
    """Ink height of a plain letter (ka) at a pixel size, measured at 100 px and scaled."""
    f = ImageFont.truetype(ttf, 100, layout_engine=ImageFont.Layout.RAQM)
    box = f.getbbox("\u0d15")
    return (box[3] - box[1]) * size / 100


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", default="/tmp/malayalam/ocr")
    ap.add_argument("--font", default=FONT)
    ap.add_argument("--noto", default="/usr/share/fonts/truetype/noto/NotoSansMalayalam-Regular.ttf")
    ap.add_argument("--sizes", default="12,13", help="TrueType pixel sizes to compare with")
    ap.add_argument("--widths", default="600,520", help="line widths in pixels (one run each)")
    ap.add_argument("-v", action="store_true", help="print the OCR text")
    ap.add_argument("--heldout", action="store_true", help="use the held-out paragraph")
    ap.add_argument("--third", action="store_true", help="use the third paragraph")
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    global TRUTH, KEYS
    if a.heldout:
        TRUTH, KEYS = HELDOUT_TRUTH, HELDOUT_KEYS
    elif a.third:
        TRUTH, KEYS = THIRD_TRUTH, THIRD_KEYS

    glyphs, by_char = load_font(a.font)
    keys = load_keys(a.font)
    inv = {v: k for k, v in keys.items()}
    want = " ".join("".join(inv.get(g, ".") for g in w.split("|"))
                    for w in "|".join("@" if g is None else g for g in to_glyphs(TRUTH, by_char)).split("|@|"))
    if want != KEYS:
        sys.exit("KEYS does not match TRUTH; expected:\n" + want)
    truth = norm(TRUTH)
    print(f"truth ({len(truth)} chars after normalisation): {truth}")

    results = {}

    def score(label, img, tag):
        got = norm(ocr(img, os.path.join(a.out, tag)))
        e = lev(got, truth)
        results.setdefault(label, []).append(e / len(truth))
        if a.v:
            print(f"  {label} [{tag}]: {got}")

    for width in [int(w) for w in a.widths.split(",")]:
        ours, lines = render_ours(KEYS, glyphs, keys, width)
        score("ours: TOLU bitmap glyphs, 7 px body, pitch 12 (the editor's)", ours, f"ours{width}")
        score("ours: TOLU bitmap glyphs, 7 px body, pitch 18", render_ours(KEYS, glyphs, keys, width, 18)[0],
              f"ours18_{width}")
        texts = line_texts(TRUTH, lines)
        for size in [int(s) for s in a.sizes.split(",")]:
            for pitch in (12, 18):
                img = render_ttf(texts, a.noto, size, pitch)
                lab = f"Noto Sans Malayalam {size}px (ka {x_height(a.noto, size):.1f} px), pitch {pitch}"
                score(lab + ", grey", img, f"ttf{size}_{pitch}_{width}")
                score(lab + ", binary", img.point(lambda v: 0 if v < 128 else 255), f"ttfb{size}_{pitch}_{width}")

    print(f"CER (Levenshtein / {len(truth)}), 4x nearest-neighbour, tesseract -l mal --psm 6; "
          f"line widths {a.widths} px")
    for label, v in results.items():
        print(f"  {sum(v) / len(v):.3f}  [{' '.join(f'{x:.3f}' for x in v)}]  {label}")
    print("images and OCR text:", a.out)


if __name__ == "__main__":
    main()
