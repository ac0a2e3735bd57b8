// SPDX-License-Identifier: GPL-3.0-or-later
// String output on the graphics screen, and the one-line input of a name.
#include "editor/screen.h"
#include "machine/pc.h"

#include <cstring>
#include <string>

namespace tolu {

std::vector<label> labels;

namespace {

// The colour behind a text at row y: the page's, or the bars'.
int behind(int y) {
    return y >= 33 && y <= maxY - 17 ? scr.bkcol : BARCOL;
}

// Notes a text drawn at (x, y) in colour pcol: one drawn in the colour behind
// it is gone, any other takes the place of what stood there.
void note(int x, int y, const char* ch, int lan, int pcol) {
    std::erase_if(labels, [&](const label& l) { return l.x == x && l.y == y; });
    if ((pcol == 0 ? scr.bkcol : pcol) != behind(y) && *ch) labels.push_back({x, y, ch, lan});
}

} // namespace

int screen::scrprint(int x, int y, const char* ch, int lan, int pcol, int edit) {
    ecur();
    if (edit && y > maxtxty) return 0;
    note(x, y, ch, lan, pcol);
    std::size_t n = std::strlen(ch);
    col = pcol == 0 ? bkcol : pcol;
    // The page's layout rule, but only glyphs wrap: a space or a tab may carry
    // the pen past the margin. Code 127 is a character here too.
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<signed char>(ch[i]);
        int l = lan ? 1 : 0;
        placing pl = c > 32 ? place(glyph(c, l), x) : place(ch[i], x, l);
        if (c == 2) lan = l;
        if (pl.ends && (pl.g || c == 13)) {
            y += vspan;
            x = minx;
            if (y > maxtxty) {
                col = prcol;
                return 0;
            }
        }
        if (pl.g) pl.g->paint16(x, y);
        x += pl.advance;
    }
    col = prcol;
    return x;
}

int screen::scrgetstr(int x, int y, char* ch, int lan, int pcol, int size) {
    ecur();
    if (pcol == 0) pcol = prcol;
    std::int16_t savex = curx, savey = cury;
    curx = static_cast<std::int16_t>(x);
    cury = static_cast<std::int16_t>(y);
    int at = 0; // write position
    for (;;) {
        note(x, y, std::string(ch, static_cast<std::size_t>(at)).c_str(), lan,
             pcol); // typed so far
        cur();
        int key = getch();
        ecur();
        if (key == 0) { // a key without a character: its scan code follows, and neither is typed
            getch();
            continue;
        }
        // Only what the box shows is taken: a key that draws nothing (a
        // control code, a byte above 126) would be in the name unseen.
        bool shown = key == 9 || (key >= 32 && key <= 126);
        if (!shown && key != 13 && key != 27 && key != 8) continue;
        if (key != 13 && key != 27 && key != 8 && at >= size) continue; // full
        ch[at] = static_cast<char>(key);
        if (key == 13) {
            ch[at] = 0;
            int result = curx;
            curx = savex;
            cury = savey;
            return result;
        }
        if (key == 27) return 0;
        ++at;
        auto c = static_cast<signed char>(key);
        int l = lan;
        if (c > 32) { // wraps with no bottom limit
            placing pl = place(glyph(c, lan), curx);
            if (pl.ends) {
                cury += vspan;
                curx = minx;
            }
            col = pcol;
            pl.g->paint16(curx, cury);
            curx += pl.advance;
        } else if (c == 8) {
            if (at == 1) {
                at = 0; // nothing to delete
                continue;
            }
            at -= 2;
            auto d = static_cast<signed char>(ch[at]);
            if (d == 9 || d == 32) {
                curx -= place(ch[at], curx, l).advance;
            } else if (d > 32) {
                placing pl = place(glyph(d, lan), curx);
                curx -= pl.advance;
                col = bkcol;
                pl.g->paint16(curx, cury);
            }
        } else if (c == 9 || c == 32) {
            curx += place(static_cast<char>(c), curx, l).advance;
        }
    }
}

} // namespace tolu
