#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The editor's first frame as the page draws it before the editor runs:

    scripts/start-frame.py SHOT.png OUT.txt

SHOT.png is tolu-script's screenshot after no key (a 640 x 480 palette PNG,
8 bits a pixel); OUT.txt gets the 16 colours of its palette as "#rrggbb",
then the pixels, row after row, as runs: a letter for the colour (a = 0 ..
p = 15) and the run's length in decimal. Only Python's standard library.
"""

import struct
import sys
import zlib


def pixels(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s: not a PNG" % path)
    at, idat, palette = 8, b"", b""
    width = height = 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour, interlace) != (8, 3, 0):
                raise SystemExit("%s: not an 8-bit palette PNG" % path)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(width)
    for y in range(height):
        line = raw[y * (width + 1):(y + 1) * (width + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(width):
            left = row[x - 1] if x else 0
            up = previous[x]
            corner = previous[x - 1] if x else 0
            if kind == 1:
                row[x] = (row[x] + left) & 255
            elif kind == 2:
                row[x] = (row[x] + up) & 255
            elif kind == 3:
                row[x] = (row[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[x] = (row[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    return width, height, palette, b"".join(rows)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    width, height, palette, frame = pixels(sys.argv[1])
    if (width, height) != (640, 480) or len(palette) < 48:
        raise SystemExit("%s: not the editor's 640 x 480 screen of 16 colours" % sys.argv[1])
    out = ["#%02x%02x%02x" % tuple(palette[3 * i:3 * i + 3]) for i in range(16)]
    run, colour = 0, frame[0]
    for p in frame:
        if p != colour:
            out.append("%s%d" % (chr(97 + colour), run))
            run, colour = 0, p
        run += 1
    out.append("%s%d" % (chr(97 + colour), run))
    with open(sys.argv[2], "w") as f:
        f.write("".join(out))


if __name__ == "__main__":
    main()
