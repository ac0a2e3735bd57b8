// SPDX-License-Identifier: GPL-3.0-or-later
// Characters: their looks as the commands set them, the tables they come
// from, the head across the line (margins, places, tabs), and the draft
// font's glyphs fired at the pitch selected.
#include "printer.h"

#include <algorithm>

namespace tolu::escp::detail {

// ESC ! n: the pitch and the looks at once, a bit each.
void Printer::master_select(int n) {
    style_.elite = n & 0x01;
    style_.fifteen = false;
    if (n & 0x02) not_shown("proportional spacing, printed at a fixed pitch");
    style_.condensed = n & 0x04;
    style_.emphasized = n & 0x08;
    style_.double_strike = n & 0x10;
    style_.double_width = n & 0x20;
    style_.italic = n & 0x40;
    style_.underline = n & 0x80;
}

// ESC t n: what bytes 80h..FFh print.
void Printer::character_table(int table) {
    if (table == 0 || table == '0') italic_table_ = true;
    if (table == 1 || table == '1') italic_table_ = false;
    if (table == 2 || table == '2') not_shown("characters of the printer's memory");
}

// ESC & NUL n m, then for each character n..m an attribute byte and 11
// column bytes: characters for the printer's memory, not drawn.
void Printer::define_characters() {
    ++pos_;
    int first = next();
    int last = next();
    std::size_t size = last >= first ? static_cast<std::size_t>(last - first + 1) * 12 : 0;
    not_shown("characters of the printer's memory");
    if (take(size, "ESC &")) pos_ += size;
}

// ESC l n: the left margin, and the head goes there: what follows on this
// line starts at the margin.
void Printer::left_margin(int columns) {
    int margin = columns * column();
    if (margin < right_) {
        // A printer drops what came on the line before; here it is on paper.
        if (line_used_) not_shown("ESC l inside a line, the text before it kept");
        left_ = margin;
        x_ = left_;
        line_used_ = false;
    }
}

// ESC Q n: n columns of the pitch now, right of the left margin and at most
// the line's end: ESC Q 80 at 10 per inch on the 8-inch line; a margin out of
// that range is ignored.
void Printer::right_margin(int columns) {
    int margin = columns * column();
    if (margin > left_ && margin <= printable_) right_ = margin;
}

// ESC \ nL nH: a move across of that many 1/120 inch, to the left when negative.
void Printer::move_by(int steps) {
    if (steps >= 0x8000) steps -= 0x10000;
    int x = x_ + steps * DRAFT_STEP;
    if (x >= left_ && x <= right_) x_ = x;
}

// ESC D n1 n2 ... NUL: tab stops at those columns of the current pitch. A
// column not right of the one before ends the list; so does the 32nd stop.
void Printer::set_tabs() {
    std::vector<int> stops;
    bool ascending = true;
    for (int i = 0; i < MAX_TABS; ++i) {
        if (!take(1, "ESC D")) return;
        int stop = next() * column();
        if (stop == 0) break;
        ascending = ascending && (stops.empty() || stop > stops.back());
        if (ascending) stops.push_back(stop);
    }
    tabs_ = std::move(stops);
    custom_tabs_ = true;
}

// Tab stops right of the left margin: the ones set, or every 8 columns.
void Printer::tab() {
    int at = x_ - left_;
    int stop;
    if (custom_tabs_) {
        auto s = std::upper_bound(tabs_.begin(), tabs_.end(), at);
        if (s == tabs_.end()) return;
        stop = *s;
    } else {
        int every = 8 * column();
        stop = (at / every + 1) * every;
    }
    if (left_ + stop <= right_) x_ = left_ + stop;
}

void Printer::character(unsigned char b) {
    unsigned char code = b;
    if (msb_ == 0) code &= 0x7F;
    if (msb_ == 1) code |= 0x80;
    bool italic = style_.italic;
    const draft::Glyph* glyph = nullptr;
    if (code < 0x80 || !italic_table_) {
        glyph = draft::glyph(code);
    } else if (code >= 0xA0 && code < 0xFF) {
        glyph = draft::glyph(static_cast<unsigned char>(code - 0x80));
        italic = true;
    }
    // A character that does not fit before the right margin goes on the next line.
    if (x_ + advance() > right_ && x_ > left_) line_feed();
    if (!glyph) {
        ++out_.skipped.no_glyph;
        mark();
    } else if (std::any_of(glyph->rows.begin(), glyph->rows.end(), [](auto r) { return r; })) {
        mark();
        draw(*glyph, italic);
    }
    if (style_.underline) {
        mark();
        for (int u = 0; u < advance(); u += glyph_step()) fire(x_ + u, y_ + 8 * PIN_PITCH);
    }
    x_ = std::min(x_ + advance(), right_);
}

void Printer::draw(const draft::Glyph& glyph, bool italic) {
    const int step = glyph_step();
    const int scale = wide() ? 2 : 1;
    for (int row = 0; row < draft::ROWS; ++row) {
        if (!glyph.rows[static_cast<std::size_t>(row)]) continue;
        int dy = row * PIN_PITCH;
        if (style_.script) dy = (style_.script == 2 ? 4 * PIN_PITCH : 0) + row * PIN_PITCH / 2;
        // Italic: the rows above the base line lean right, those below left.
        int lean = italic ? (row <= 7 ? (7 - row) / 2 : -1) * step * scale : 0;
        for (int c = 0; c < draft::COLUMNS; ++c) {
            if (!glyph.dot(row, c)) continue;
            int dx = lean + c * step * scale;
            strike(x_ + dx, y_ + dy);
            if (!wide()) continue;
            // Double width: every column twice, and a line across stays
            // a line (the gap to the next dot in the row is filled).
            strike(x_ + dx + step, y_ + dy);
            if (c + 2 < draft::COLUMNS && glyph.dot(row, c + 2)) {
                strike(x_ + dx + 2 * step, y_ + dy);
                strike(x_ + dx + 3 * step, y_ + dy);
            }
        }
    }
}

// One dot of a character, and the extra ones emphasized and double-strike print.
void Printer::strike(int x, int y) {
    fire(x, y);
    if (style_.emphasized) fire(x + X_PER_INCH / 240, y);
    if (style_.double_strike) {
        fire(x, y + 1);
        if (style_.emphasized) fire(x + X_PER_INCH / 240, y + 1);
    }
}

} // namespace tolu::escp::detail
