// Glyph painting: one pixel write per ink pixel, background left untouched.
#include "glyphs/glyphs.h"

#include "platform/pc.h"

namespace tolu {

int col = 15;

void letter::paint16(int x, int y) {
    int w = hsize > MAXWIDTH ? MAXWIDTH : hsize;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < w; ++j) {
            unsigned mask = 1u << (15 - j);
            if ((img[i] & mask) == mask) putpixel(x + j, y + i, col);
        }
}

int glyphno(int c, int lan) {
    if (c < 33 || c > 126) return FALLBACK;
    const data& d = ref[c - 33];
    int n = lan ? d.m : d.e;
    return n < NGLYPHS ? n : FALLBACK;
}

} // namespace tolu
