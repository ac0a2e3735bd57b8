#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Legibility check for the English half of fonts/tolu-font.txt.

Renders a paragraph with the bitmap glyphs (black on white, 12 px line pitch,
advance width+2, space 5 px) and with DejaVu Sans at a matching cap height,
enlarges both 4x (nearest neighbour), reads them with tesseract
(-l eng --psm 6) and prints the character error rate of each.
Usage: ocr-english.py [font.txt] [outdir]
"""
import os, re, subprocess, sys
from PIL import Image, ImageDraw, ImageFont

FONT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), '..', '..', 'fonts', 'tolu-font.txt')
OUT = sys.argv[2] if len(sys.argv) > 2 else '/tmp/ocr-english'
TTF = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'

LINES = [
    'The quick brown fox jumps over the lazy dog. On Monday,',
    '12 March 2024, Priya wrote 385 pages of her new novel;',
    'she said, "It was hard work!" Can you believe it? Her',
    'editor, Mr. Joseph Kurian, paid $470 for 6 copies (about',
    '78% of the price). Please visit our office at 9:30 with',
    'your ID card, or call Vijay & Zubair on 0481-256 7391.',
]
TEXT = ' '.join(LINES)
PITCH, SCALE, MARGIN = 12, 4, 10


def load_glyphs(path):
    glyphs, cur = {}, None
    for line in open(path, encoding='utf-8'):
        s = line.strip()
        if s.startswith('glyph '):
            f = s.split()
            cur = (int(f[1]), int(f[-1]))
            glyphs[cur[0]] = (cur[1], [])
        elif s.startswith('|') and cur is not None:
            glyphs[cur[0]][1].append(s[1:-1])
    return glyphs


def glyph_number(ch):
    return 127 if ch == 't' else ord(ch)


def render_bitmap(glyphs):
    width = max(line_width(glyphs, l) for l in LINES) + 2 * MARGIN
    img = Image.new('L', (width, PITCH * len(LINES) + 2 * MARGIN), 255)
    px = img.load()
    for i, line in enumerate(LINES):
        x, y = MARGIN, MARGIN + i * PITCH
        for ch in line:
            if ch == ' ':
                x += 5
                continue
            w, rows = glyphs[glyph_number(ch)]
            for r, row in enumerate(rows):
                for c, p in enumerate(row):
                    if p == '#':
                        px[x + c, y + r] = 0
            x += w + 2
    return img


def line_width(glyphs, line):
    return sum(5 if ch == ' ' else glyphs[glyph_number(ch)][0] + 2 for ch in line)


def ttf_size_for_cap(cap=7):
    best = None
    for size in range(6, 16):
        f = ImageFont.truetype(TTF, size)
        box = f.getbbox('H')
        h = box[3] - box[1]
        if best is None or abs(h - cap) < abs(best[1] - cap):
            best = (size, h)
    return best


def render_ttf(size):
    f = ImageFont.truetype(TTF, size)
    width = max(int(f.getlength(l)) for l in LINES) + 2 * MARGIN
    img = Image.new('L', (width, PITCH * len(LINES) + 2 * MARGIN), 255)
    d = ImageDraw.Draw(img)
    asc = f.getbbox('H')[1]
    for i, line in enumerate(LINES):
        # put the cap top on row 1 of the 12-px line, as in the bitmap font
        d.text((MARGIN, MARGIN + i * PITCH + 1 - asc), line, font=f, fill=0)
    return img


def lev(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def ocr(img, name):
    big = img.resize((img.width * SCALE, img.height * SCALE), Image.NEAREST)
    png = os.path.join(OUT, name + '.png')
    big.save(png)
    base = os.path.join(OUT, name)
    subprocess.run(['tesseract', png, base, '-l', 'eng', '--psm', '6'],
                   check=True, capture_output=True)
    text = open(base + '.txt', encoding='utf-8').read()
    got = re.sub(r'\s+', ' ', text).strip()
    return got, lev(got, TEXT) / len(TEXT)


def main():
    os.makedirs(OUT, exist_ok=True)
    print(f'reference ({len(TEXT)} chars): {TEXT}')
    got, cer = ocr(render_bitmap(load_glyphs(FONT)), 'bitmap')
    print(f'\nbitmap font  CER {cer:.3f}\n  {got}')
    size, cap = ttf_size_for_cap()
    for s in (size, size + 1):  # both have a 7 px cap height
        got, cer2 = ocr(render_ttf(s), f'dejavu{s}')
        cap = ImageFont.truetype(TTF, s).getbbox('H')
        print(f'\nDejaVu Sans {s}px (cap {cap[3] - cap[1]}px)  CER {cer2:.3f}\n  {got}')


if __name__ == '__main__':
    main()
