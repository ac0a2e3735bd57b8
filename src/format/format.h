// SPDX-License-Identifier: GPL-3.0-or-later
// The facts of TOLU's data that the editor and the tools share: what a
// document (.tlu) holds, the font and reference files, how text is laid out
// on the page, and the file names. Depends on nothing.
#pragma once

#include <cstddef>

namespace tolu {

// ---- documents -------------------------------------------------------------

// A document is the bytes of the editor's buffer, no header, no terminator.
constexpr int BUFSIZE = 10000;       // bytes in the buffer (and the scratch area)
constexpr int MAXTEXT = BUFSIZE - 1; // the longest text: room for the terminator

// The bytes the editor writes. A marker toggles the script of what follows
// (the text begins in Malayalam); 33..126 are key codes, each drawn with the
// English or the Malayalam glyph of the reference table.
constexpr char MARKER = 2;
constexpr char TAB = 9;
constexpr char LINEBREAK = 13;
constexpr char SPACE = 32;
constexpr int FIRSTCODE = 33;
constexpr int LASTCODE = 126;

// Scripts, as the editor counts them.
constexpr int ENGLISH = 0;
constexpr int MALAYALAM = 1;

inline bool keycode(int b) {
    return b >= FIRSTCODE && b <= LASTCODE;
}
// A byte the editor itself writes; Open takes nothing else.
inline bool textbyte(unsigned char b) {
    return b == MARKER || b == TAB || b == LINEBREAK || b == SPACE || keycode(b);
}

// ---- the font files --------------------------------------------------------

// qzxmal1.fnt: NGLYPHS records of a 16-bit width and ten 16-bit rows (bit 15
// the leftmost pixel), little-endian. qzxmal1.ref: NREFS records of two 16-bit
// glyph numbers, English then Malayalam, for the codes FIRSTCODE.. LASTCODE.
constexpr int NGLYPHS = 159; // glyph numbers 0..158
constexpr int NREFS = LASTCODE - FIRSTCODE + 1;
constexpr int GLYPHROWS = 10;
constexpr int MAXWIDTH = 16; // painted columns at most
constexpr int FALLBACK = 10; // drawn for a reference value that names no glyph
constexpr int CURSOR = 116;  // its top-left 10 x 10 pixels are the text cursor
constexpr std::size_t GLYPHBYTES = 2 + 2 * GLYPHROWS;
constexpr std::size_t FNTBYTES = NGLYPHS * GLYPHBYTES; // 3498
constexpr std::size_t REFBYTES = NREFS * 4;            // 376

// ---- the page --------------------------------------------------------------

// The page of text: NLINES lines, each from LEFTMARGIN to RIGHTMARGIN.
constexpr int NLINES = 35;
constexpr int LEFTMARGIN = 5;    // where every line starts
constexpr int RIGHTMARGIN = 630; // nothing on a line ends right of it

// How text takes its place on a line: a glyph moves the pen on by its width
// and GLYPHGAP, a space by SPACEWIDTH, a tab by TABWIDTH; each line is
// LINEPITCH pixels below the one before.
constexpr int GLYPHGAP = 2;
constexpr int SPACEWIDTH = 5;
constexpr int TABWIDTH = 30;
constexpr int LINEPITCH = 12;

// The page layout rule, by which the editor lays out its page and the tools
// draw text: how one glyph, space or tab takes its place at pen x on a line
// whose right margin is `right`. It moves the pen on by `advance`, and ends
// the line first (the pen then at the left margin) when it would end right
// of the margin: a glyph by its own width, not its advance; a space or a tab
// by its advance. A line break always ends the line.
struct pagefit {
    bool ends = false;
    int advance = 0;
};
// A glyph `width` pixels wide.
constexpr pagefit fitglyph(int width, int x, int right = RIGHTMARGIN) {
    return {x + width > right, width + GLYPHGAP};
}
// A space, a tab or a line break (b).
constexpr pagefit fitblank(char b, int x, int right = RIGHTMARGIN) {
    if (b == LINEBREAK) return {true, 0};
    int advance = b == TAB ? TABWIDTH : SPACEWIDTH;
    return {x + advance > right, advance};
}

// ---- file names ------------------------------------------------------------

constexpr const char FONTFILE[] = "qzxmal1.fnt";
constexpr const char REFFILE[] = "qzxmal1.ref";
constexpr const char HELPFILE[] = "HELP.TLU"; // the help document
constexpr const char EXTENSION[] = ".tlu";    // added to every typed name
constexpr const char NONAME[] = "Noname.tlu"; // a document not yet named
constexpr const char PRINTERFILE[] = "tolu.prn";
constexpr const char RESCUE[] = ".save"; // added to the name of a rescued text

} // namespace tolu
