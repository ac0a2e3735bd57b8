// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing with the font: text laid out as the editor lays it out, the
// specimen sheet and the keyboard chart. Images are palette images.
#pragma once

#include "font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::font {

// Palette indices used by every picture.
enum Colour : std::uint8_t {
    WHITE,
    BLACK,
    FACE,    // light grey: key caps
    LINE,    // mid grey: borders and grid
    BLUE,    // Malayalam glyphs and glyph numbers
    PAPER,   // pale yellow: the width of an enlarged glyph
    RED,     // the baseline mark
    SPECIAL, // pale green: the box and cursor cells
    DARK,    // dark grey: secondary labels
    COLOURS
};

// The largest picture render_text draws, in pixels (one byte each).
constexpr long long MAX_PIXELS = 64LL << 20;

struct Canvas {
    int width;
    int height;
    std::vector<std::uint8_t> pixels;

    Canvas(int w, int h, std::uint8_t background = WHITE);
    void fill(int x, int y, int w, int h, std::uint8_t colour);
    void frame(int x, int y, int w, int h, std::uint8_t colour); // a 1 px outline
    Canvas enlarged(int scale) const;                            // nearest neighbour
    void save(const std::string& path) const;                    // throws Error
};

// The page the editor lays its text out on (by fitglyph and fitblank).
struct Rules {
    int left = LEFTMARGIN;   // where a new line starts
    int right = RIGHTMARGIN; // what ends right of it wraps
    int pitch = LINEPITCH;   // line height
};

struct Placed {
    int glyph;
    int x;
    int line;
};

struct Layout {
    std::vector<Placed> glyphs;
    int lines = 1;
    int x = 0; // the pen after the last byte
};

// The glyph code c draws: codes 33..126 through the key table, any other
// code the box.
int glyph_of(const Font& font, int code, bool malayalam);

// The editor's page layout rule (format.h): byte 2 toggles the script, 13 or
// 10 starts a new line (CR LF counts once), 32 advances 5 px, 9 30 px, codes
// 33..127 draw a glyph and advance its width + 2; a glyph, space or tab that
// would pass the right margin wraps first. Other bytes are skipped.
Layout lay_out(const Font& font, std::string_view text, bool malayalam, int x,
               const Rules& rules = {});

void draw_glyph(Canvas& canvas, const Glyph& glyph, int x, int y, std::uint8_t ink, int scale = 1);
// Draws text on one line (no wrapping) with the top-left of the first glyph
// at x, y; returns the pen x after it.
int draw_text(Canvas& canvas, const Font& font, std::string_view text, int x, int y,
              std::uint8_t ink, int scale = 1, bool malayalam = false);
int text_width(const Font& font, std::string_view text, int scale = 1, bool malayalam = false);

// Black text on white, width px wide at scale 1, then enlarged.
Canvas render_text(const Font& font, std::string_view text, bool malayalam, int width, int scale);
Canvas specimen(const Font& font);
Canvas chart(const Font& font);

} // namespace tolu::font
