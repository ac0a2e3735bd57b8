// SPDX-License-Identifier: GPL-3.0-or-later
// The glyph store, the reference table and the cursor image.
#pragma once

#include "format.h"

#include <cstdint>
#include <fstream>

namespace tolu {

// One glyph: its width and ten rows, bit 15 the leftmost pixel.
class letter {
  public:
    std::uint16_t hsize;
    std::uint16_t img[GLYPHROWS];

    void paint16(int x, int y);
};

// A reference entry: the glyph of a character code in English and in Malayalam.
struct data {
    std::uint16_t e;
    std::uint16_t m;
};

extern letter* strt;      // the glyph store
extern data ref[NREFS];   // entry i is character code 33 + i
extern void* icur;        // the cursor image
extern std::ifstream fin; // the stream the font files are read through
extern int col;           // the colour glyphs are painted in

void loadfnt16();
void loadref();
void ldcur();

// The glyph number that code c (33..126) draws in script lan; every other
// code, and every reference value outside the store, gives the fallback.
int glyphno(int c, int lan);
inline letter* glyph(int c, int lan) {
    return &strt[glyphno(c, lan)];
}

} // namespace tolu
