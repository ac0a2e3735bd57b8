// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures made from the font.
#include "render.h"

#include "io/png.h"

#include <algorithm>

namespace tolu::font {
namespace {

// Draws text, a sheet of all glyphs and a keyboard picture as one-byte palette indices on a
// Canvas. Text goes first through lay_out, which turns bytes into glyph numbers with pen positions
// and lines, and then through draw_glyph, which paints each ink pixel as a filled square. Every
// shape ends in Canvas::fill, which does the clipping, so later fills cover earlier ones and the
// order of drawing matters. The colours below are in the order of the Colour enum, whose values
// index them when a picture is saved.
constexpr std::uint32_t PALETTE[COLOURS] = {
    0xFFFFFF, // white
    0x000000, // black
    0xE4E4E4, // key face
    0x8C8C8C, // lines
    0x1A3C9C, // blue
    0xFFF4C0, // paper
    0xD02020, // red
    0xD4F0D4, // special
    0x505050, // dark
};

const Glyph& glyph_at(const Font& font, int n) {
    return font.glyphs[static_cast<std::size_t>(n)];
}

} // namespace

Canvas::Canvas(int w, int h, std::uint8_t background)
    : width(w), height(h),
      pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background) {}

// Clips to the canvas, so callers may draw partly or wholly outside it: x = -2 with w = 5 paints
// columns 0 to 2, and an empty range paints nothing.
void Canvas::fill(int x, int y, int w, int h, std::uint8_t colour) {
    int x0 = std::max(x, 0), x1 = std::min(x + w, width);
    int y0 = std::max(y, 0), y1 = std::min(y + h, height);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
            pixels[static_cast<std::size_t>(yy) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(xx)] = colour;
}

void Canvas::frame(int x, int y, int w, int h, std::uint8_t colour) {
    fill(x, y, w, 1, colour);
    fill(x, y + h - 1, w, 1, colour);
    fill(x, y, 1, h, colour);
    fill(x + w - 1, y, 1, h, colour);
}

// Each target pixel reads the source pixel at its position divided by scale, rounded down: at
// scale 3, columns 0 to 2 all read column 0.
Canvas Canvas::enlarged(int scale) const {
    Canvas out(width * scale, height * scale);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(out.width) +
                       static_cast<std::size_t>(x)] =
                pixels[static_cast<std::size_t>(y / scale) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x / scale)];
    return out;
}

void Canvas::save(const std::string& path) const {
    io::write_file(path, io::png::encode_indexed(width, height, pixels.data(), PALETTE, COLOURS));
}

int glyph_of(const Font& font, int code, bool malayalam) {
    if (code < FIRSTCODE || code > LASTCODE) return FALLBACK;
    const Key& k = font.key(code);
    return malayalam ? k.ml : k.en;
}

Layout lay_out(const Font& font, std::string_view text, bool malayalam, int x, const Rules& rules) {
    Layout out;
    // Wrapped lines start at rules.left, while the first starts at the x passed in.
    auto new_line = [&] {
        ++out.lines;
        x = rules.left;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == MARKER) {
            malayalam = !malayalam;
        } else if (c == LINEBREAK || c == '\n') {
            // The CR has already started the line, so the LF of a pair is passed over; an LF alone
            // still counts.
            if (c == '\n' && i > 0 && text[i - 1] == LINEBREAK) continue;
            new_line();
        } else if (c == SPACE || c == TAB) {
            pagefit f = fitblank(static_cast<char>(c), x, rules.right);
            if (f.ends) new_line();
            // A blank that wraps still advances on the new line: with the default margins, a space
            // at x = 626 would end at 631, so the pen goes to 5 and then to 10.
            x += f.advance;
        } else if (c > SPACE && c < 128) {
            // Code 127 gets in here too, and glyph_of gives it the FALLBACK glyph.
            int n = glyph_of(font, c, malayalam);
            // The gap after a glyph isn't counted against the margin. With the right margin at
            // 630, a glyph 8 wide fits at x = 622 and wraps at 623.
            pagefit f = fitglyph(glyph_at(font, n).width, x, rules.right);
            if (f.ends) new_line();
            out.glyphs.push_back({n, x, out.lines - 1});
            x += f.advance;
        }
    }
    out.x = x;
    return out;
}

void draw_glyph(Canvas& canvas, const Glyph& glyph, int x, int y, std::uint8_t ink, int scale) {
    for (int r = 0; r < GLYPHROWS; ++r)
        for (int c = 0; c < MAXWIDTH; ++c)
            if (glyph.ink(r, c)) canvas.fill(x + c * scale, y + r * scale, scale, scale, ink);
}

int draw_text(Canvas& canvas, const Font& font, std::string_view text, int x, int y,
              std::uint8_t ink, int scale, bool malayalam) {
    // Laid out from 0 in unscaled pixels, with a margin too far off to wrap at, and scaled
    // afterwards. The gap therefore grows with the glyph: at scale 2, one 8 wide moves the pen by
    // 20.
    Layout layout = lay_out(font, text, malayalam, 0, {0, 1 << 30, 0});
    for (const Placed& p : layout.glyphs)
        draw_glyph(canvas, glyph_at(font, p.glyph), x + p.x * scale, y, ink, scale);
    return x + layout.x * scale;
}

int text_width(const Font& font, std::string_view text, int scale, bool malayalam) {
    // This is the pen position after the text, so it includes the gap behind the last glyph.
    return lay_out(font, text, malayalam, 0, {0, 1 << 30, 0}).x * scale;
}

Canvas render_text(const Font& font, std::string_view text, bool malayalam, int width, int scale) {
    constexpr int TOP = 4;
    Rules rules;
    rules.right = width - 10;
    Layout layout = lay_out(font, text, malayalam, rules.left, rules);
    // Three lines at the default pitch of 12 give 4 + 36 + 6 = 46. The long long keeps this and
    // the product below from being worked out in int.
    long long height = TOP + static_cast<long long>(layout.lines) * rules.pitch + 6;
    // Tested before the canvas is made, so an oversized picture is refused before memory is taken
    // for it.
    if (height * width * scale * scale > MAX_PIXELS)
        throw Error("", 0,
                    "the picture would be " + std::to_string(width * scale) + " x " +
                        std::to_string(height * scale) + " pixels, more than the " +
                        std::to_string(MAX_PIXELS) + " drawn");
    Canvas canvas(width, static_cast<int>(height));
    for (const Placed& p : layout.glyphs)
        draw_glyph(canvas, glyph_at(font, p.glyph), p.x, TOP + p.line * rules.pitch, BLACK);
    return scale == 1 ? canvas : canvas.enlarged(scale);
}

// Every glyph in a cell: its number and name (in the font's own English
// glyphs), the glyph enlarged four times on its width, and at its real size.
Canvas specimen(const Font& font) {
    constexpr int COLUMNS = 8, CELL_W = 200, CELL_H = 84, MARGIN = 12, TITLE = 76;
    constexpr int ZOOM = 4;
    // Rounds up, so a part-filled last row gets its space: (159 + 7) / 8 = 20.
    int rows = (NGLYPHS + COLUMNS - 1) / COLUMNS;
    Canvas canvas(2 * MARGIN + COLUMNS * CELL_W, TITLE + MARGIN + rows * CELL_H);
    draw_text(canvas, font, "TOLU font: all 159 glyphs", MARGIN, MARGIN, BLACK, 3);
    draw_text(canvas, font,
              "Each glyph enlarged 4x on its width (yellow), red mark = baseline row 7, "
              "then at real size.",
              MARGIN, MARGIN + 40, DARK, 2);
    for (int n = 0; n < NGLYPHS; ++n) {
        const Glyph& g = glyph_at(font, n);
        // Glyph 10 falls in column 2 of row 1, so its cell starts at x = 12 + 400 = 412 and y = 76
        // + 84 = 160.
        int x = MARGIN + n % COLUMNS * CELL_W;
        int y = TITLE + n / COLUMNS * CELL_H;
        if (n == FALLBACK || n == CURSOR) canvas.fill(x, y, CELL_W, CELL_H, SPECIAL);
        // One pixel larger than the cell, so neighbours share a border line. It follows the fill,
        // which would otherwise cover the top and left edges.
        canvas.frame(x, y, CELL_W + 1, CELL_H + 1, LINE);

        int after = draw_text(canvas, font, std::to_string(n), x + 6, y + 6, BLUE, 2);
        // The name is drawn at 2x if it fits between the number and 6 px from the cell's right
        // edge, else at 1x, moved down 5 px to centre its 10 rows beside the number's 20.
        int name_scale = text_width(font, g.name, 2) <= x + CELL_W - 6 - (after + 10) ? 2 : 1;
        draw_text(canvas, font, g.name, after + 10, y + 6 + (name_scale == 2 ? 0 : 5), BLACK,
                  name_scale);

        int gx = x + 10, gy = y + 34;
        // Three fills, each over the last: a grey box that stays visible as a 1 px border, white
        // for all 16 columns, then paper for the glyph's width, so width 9 colours 36 of the 64
        // px.
        canvas.fill(gx - 1, gy - 1, MAXWIDTH * ZOOM + 2, GLYPHROWS * ZOOM + 2, LINE);
        canvas.fill(gx, gy, MAXWIDTH * ZOOM, GLYPHROWS * ZOOM, WHITE);
        canvas.fill(gx, gy, g.width * ZOOM, GLYPHROWS * ZOOM, PAPER);
        // Row 7 starts 7 * ZOOM = 28 px down and is ZOOM px high, so the mark lines up with that
        // row of the enlarged glyph.
        canvas.fill(gx - 6, gy + 7 * ZOOM, 4, ZOOM, RED);
        draw_glyph(canvas, g, gx, gy, BLACK, ZOOM);

        int rx = gx + MAXWIDTH * ZOOM + 16;
        canvas.fill(rx - 2, gy + 4, MAXWIDTH + 4, GLYPHROWS + 4, WHITE);
        draw_glyph(canvas, g, rx, gy + 6, BLACK);
        draw_text(canvas, font, "width " + std::to_string(g.width), rx, gy + 24, DARK);
        if (!g.unicode.empty())
            draw_text(canvas, font, format_unicode(g.unicode), rx, gy + 36, BLUE);
    }
    return canvas;
}

// A US keyboard: each cap shows, at 3x, the shifted (top) and unshifted
// (bottom) character in English (left) and its Malayalam glyph (right).
Canvas chart(const Font& font) {
    struct Row {
        std::string_view plain, shifted;
        int indent; // quarter keys
    };
    // Both strings of a row must be the same length, as one index k reads the two characters of a
    // cap.
    constexpr Row ROWS_OF_KEYS[] = {
        {"`1234567890-=", "~!@#$%^&*()_+", 0},
        {"qwertyuiop[]\\", "QWERTYUIOP{}|", 6},
        {"asdfghjkl;'", "ASDFGHJKL:\"", 7},
        {"zxcvbnm,./", "ZXCVBNM<>?", 9},
    };
    constexpr int ZOOM = 3, QUARTER_W = MAXWIDTH * ZOOM + 8, QUARTER_H = GLYPHROWS * ZOOM + 8;
    constexpr int CAP_W = 2 * QUARTER_W + 12, CAP_H = 2 * QUARTER_H + 12;
    constexpr int PITCH = CAP_W + 8, ROW_PITCH = CAP_H + 8, MARGIN = 16, TITLE = 96;
    // Sized for the second row, which reaches furthest right: 13 caps after an indent of 6 quarter
    // keys.
    Canvas canvas(2 * MARGIN + PITCH * 6 / 4 + 13 * PITCH, TITLE + 4 * ROW_PITCH + MARGIN);

    draw_text(canvas, font, "TOLU keyboard", MARGIN, MARGIN, BLACK, 3);
    int x = draw_text(canvas, font, "Each key: English at left, ", MARGIN, MARGIN + 44, DARK, 2);
    x = draw_text(canvas, font, "Malayalam at right", x, MARGIN + 44, BLUE, 2);
    draw_text(canvas, font, "; with Shift on top, without below.", x, MARGIN + 44, DARK, 2);

    auto cell = [&](int code, bool malayalam, int qx, int qy) {
        // Centres the glyph by its own width, not by 16 columns: a width of 10 takes 30 of the 56
        // px and leaves 13 on the left.
        const Glyph& g = glyph_at(font, glyph_of(font, code, malayalam));
        draw_glyph(canvas, g, qx + (QUARTER_W - g.width * ZOOM) / 2,
                   qy + (QUARTER_H - GLYPHROWS * ZOOM) / 2, malayalam ? BLUE : BLACK, ZOOM);
    };
    for (int r = 0; r < 4; ++r) {
        const Row& row = ROWS_OF_KEYS[r];
        for (std::size_t k = 0; k < row.plain.size(); ++k) {
            // PITCH is 132, so the first cap of the third row, indented by 7 quarters, starts at
            // 16 + 231 = 247.
            int cx = MARGIN + row.indent * PITCH / 4 + static_cast<int>(k) * PITCH;
            int cy = TITLE + r * ROW_PITCH;
            canvas.fill(cx, cy, CAP_W, CAP_H, FACE);
            canvas.frame(cx, cy, CAP_W, CAP_H, LINE);
            canvas.fill(cx + CAP_W / 2, cy + 6, 1, CAP_H - 12, LINE);
            int left = cx + 4, right = cx + CAP_W / 2 + 2, top = cy + 4, bottom = top + QUARTER_H;
            cell(row.shifted[k], false, left, top);
            cell(row.shifted[k], true, right, top);
            cell(row.plain[k], false, left, bottom);
            cell(row.plain[k], true, right, bottom);
        }
    }
    return canvas;
}

} // namespace tolu::font
