// SPDX-License-Identifier: GPL-3.0-or-later
// Glyph painting: the ink pixels only, background left untouched.
#include "glyphs/glyphs.h"

#include "machine/pc.h"

namespace tolu {

int col = 15;

void letter::paint16(int x, int y) {
    int w = hsize > MAXWIDTH ? MAXWIDTH : hsize;
    putbits(x, y, img, GLYPHROWS, w, col); // every set bit of the ten rows, as putpixel
}

int glyphno(int c, int lan) {
    if (c < 33 || c > 126) return FALLBACK;
    const data& d = ref[c - 33];
    int n = lan ? d.m : d.e;
    return n < NGLYPHS ? n : FALLBACK;
}

} // namespace tolu
