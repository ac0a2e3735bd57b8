#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws docs/spellings.png: lines of Malayalam in the spellings the converter
reads as one letter (the typewriter ai, the older and the newer chillus, a
line folded as a paste is), each as a Unicode renderer draws the text
(pango-view with the Rachana font, Debian packages pango1.0-tools and
fonts-smc-rachana), beside the page TOLU draws for it and what that page
decodes to, drawn by the same renderer.

    scripts/spelling-pictures.py [BUILD [OLD_TOLU_TEXT]]

BUILD is the build folder (build); with OLD_TOLU_TEXT, the tolu-text of an
earlier build, a column shows the page that one wrote.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FONT = os.path.join(ROOT, "fonts", "tolu-font.txt")
SCALE = 2  # TOLU's pixels, each 2 x 2: its ka is then about as tall as Rachana's at 20 points

ROWS = [
    ("The typewriter ai, two e signs on a consonant (pasted, or --fold)",
     "മെെക് കെെമാറാൻ പ്രൊഫെെൽ", True),
    ("The older spelling of the chillus: consonant, virama, ZWJ",
     "സൈന്\u200d അവര്\u200dക്ക് കാല്\u200d അവള്\u200d കണ്\u200d", False),
    ("The chillus themselves", "സൈൻ അവർക്ക് കാൽ അവൾ കൺ", False),
    ("A line folded as a paste is", "“ശൈലി” — തിരിെക, 2⁷ = 128, ₹100…", True),
]


def read_png(path):
    """(width, height, rows of (r, g, b)) of an 8-bit, non-interlaced PNG."""
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, palette = 8, b"", None
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        at += 12 + size
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and interlace == 0, path
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = previous[i]
            c = previous[i - channels] if i >= channels else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        previous = line
        pixels = []
        for x in range(width):
            px = line[x * channels:(x + 1) * channels]
            if colour == 3:
                pixels.append(palette[px[0]])
            elif colour in (0, 4):
                pixels.append((px[0],) * 3)
            else:
                rgb = tuple(px[:3])
                if colour == 6:  # on white
                    alpha = px[3]
                    rgb = tuple((v * alpha + 255 * (255 - alpha)) // 255 for v in rgb)
                pixels.append(rgb)
        rows.append(pixels)
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def pango(text, out, font="Rachana 22"):
    subprocess.run(["pango-view", "-q", "--font", font, "--margin", "6", "-o", out,
                    "--text", text], check=True)
    return read_png(out)


def tolu_page(tolu_text, build, text, fold, tmp, name):
    """The page TOLU draws for the text and what it decodes to; or, refused, the reason."""
    tlu = os.path.join(tmp, name + ".tlu")
    args = [tolu_text, "encode", "--font", FONT] + (["--fold"] if fold else [])
    run = subprocess.run(args, input=text.encode(), capture_output=True)
    if run.returncode != 0:
        first = run.stderr.decode().splitlines()[0]
        return None, "refused: " + first.split(": ", 2)[-1]
    open(tlu, "wb").write(run.stdout)
    png = os.path.join(tmp, name + ".png")
    subprocess.run([os.path.join(build, "tolu-font"), "render", FONT, tlu, png, "--scale",
                    str(SCALE), "--width", "640"], check=True)
    w, h, rows = read_png(png)
    # cut to what is drawn
    ink = [x for row in rows for x, p in enumerate(row) if p != (255, 255, 255)]
    right = min(w, (max(ink) if ink else 0) + 8)
    rows = [row[:right] for row in rows]
    decoded = subprocess.run([os.path.join(build, "tolu-text"), "decode", "--font", FONT, tlu],
                             capture_output=True, check=True).stdout.decode()
    return (right, h, rows), decoded


def blank(width, height):
    return [[(255, 255, 255)] * width for _ in range(height)]


def paste(canvas, image, x, y):
    w, h, rows = image
    for dy in range(h):
        if 0 <= y + dy < len(canvas):
            line = canvas[y + dy]
            for dx in range(w):
                if 0 <= x + dx < len(line):
                    line[x + dx] = rows[dy][dx]


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    old = sys.argv[2] if len(sys.argv) > 2 else None
    tolu_text = os.path.join(build, "tolu-text")
    with tempfile.TemporaryDirectory() as tmp:
        counter = iter(range(10000))

        def draw(text, font="Rachana 20"):
            return pango(text, os.path.join(tmp, f"p{next(counter)}.png"), font)

        def caption(text):
            return draw(text, "Sans Italic 10")

        # each case: its label, then a line a row, a caption on the left
        blocks = []
        for label, text, fold in ROWS:
            lines = [(caption("the text (pango-view, Rachana)"), draw(text))]
            if old:
                page, said = tolu_page(old, build, text, fold, tmp, f"old{next(counter)}")
                lines.append((caption("TOLU's page, before"), page or caption(said)))
            page, said = tolu_page(tolu_text, build, text, fold, tmp, f"new{next(counter)}")
            lines.append((caption("TOLU's page"), page or caption(said)))
            if page:
                lines.append((caption("what it decodes to (pango-view)"), draw(said)))
            blocks.append((draw(label, "Sans Bold 11"), lines))
        left = max(c[0] for _, lines in blocks for c, _ in lines) + 12
        width = left + max(i[0] for _, lines in blocks for _, i in lines) + 16
        height = 8 + sum(l[1] + sum(max(c[1], i[1]) for c, i in lines) + 14 for l, lines in blocks)
        canvas = blank(width, height)
        y = 8
        for label, lines in blocks:
            paste(canvas, label, 8, y)
            y += label[1]
            for c, image in lines:
                row = max(c[1], image[1])
                paste(canvas, c, 16, y + (row - c[1]) // 2)
                paste(canvas, image, 8 + left, y + (row - image[1]) // 2)
                y += row
            y += 6
            for px in range(8, width - 8):
                canvas[y][px] = (190, 190, 190)
            y += 8
        out = os.path.join(ROOT, "docs", "spellings.png")
        write_png(out, width, height, canvas)
        print(out)


if __name__ == "__main__":
    main()
