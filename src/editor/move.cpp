// SPDX-License-Identifier: GPL-3.0-or-later
// Cursor movement, one-line scrolling and Backspace.
#include "buffer/buffer.h"
#include "editor/screen.h"

#include <algorithm>

namespace tolu {

namespace {
bool isglyph(char ch) {
    return keycode(ch);
}
} // namespace

void screen::left(char ch) {
    if (bufc == 0) return;
    if (bufc == bufsize) mkvrend();
    ecur();
    if (ch == LINEBREAK) {
        // the start of a line that follows a break
    } else if (ch == MARKER) {
        // A marker just before the page's first byte ends the line above the
        // page: that line comes into view, the cursor at its end.
        if (bufc == start[startno] && startno > 0) {
            preln();
            ecur();
        }
        --bufc;
        unwrap(bufc); // a marker that ended the line above: its end is the place
        altlan();
    } else if (curx <= minx) {
        curx = minx; // the start of a wrapped line
    } else if (ch == SPACE || ch == TAB || isglyph(ch)) {
        int lan = lang;
        placing pl = place(ch, curx, lan);
        if (pl.g) p = pl.g;
        curx -= pl.advance;
        --bufc;
    }
    cur();
}

void screen::right(char ch) {
    if (bufc == bufsize) return;
    ecur();
    if (ch == LINEBREAK) {
        // the line ends here
    } else if (ch == MARKER) {
        altlan();
        ++bufc;
    } else if (ch == SPACE || ch == TAB || isglyph(ch)) {
        // Only a byte whose whole advance fits stays on this line: the cursor
        // also refuses a last glyph laid out with less than 2 pixels to spare.
        int lan = lang;
        placing pl = place(ch, curx, lan);
        if (pl.g) p = pl.g;
        if (curx + pl.advance <= maxx) {
            curx += pl.advance;
            ++bufc;
        }
    }
    cur();
}

int screen::unwrap(int at) {
    if (lnendno == 0 || curx > minx) return 0;
    const lineend& above = lnend[lnendno - 1];
    if (at > above.index + 1) return 0; // the line follows a line break
    curx = above.scrx;
    cury -= vspan;
    --lnendno;
    return 1;
}

void screen::up() {
    if (lnendno == 0) {
        preln();
        return;
    }
    if (bufc == bufsize) mkvrend();
    ecur();
    const lineend& r = lnend[lnendno - 1];
    curx = r.scrx;
    bufc = r.index + 1;
    cury -= vspan;
    if (r.lan != lang) altlan();
    --lnendno;
    cur();
}

void screen::dn() {
    if (lnendno >= crlnno) {
        if (moredn == 1) {
            nxtln(0);
            cur();
        }
        return;
    }
    ecur();
    const lineend& r = lnend[lnendno + 1];
    curx = r.scrx;
    bufc = r.index + 1;
    cury += vspan;
    if (r.lan != lang) altlan();
    ++lnendno;
    cur();
}

void screen::nxtln(int edit) {
    if (startno + 1 >= NSTARTS) return;
    eraseall();
    ++startno;
    int t = lnend[0].index + 1;
    if (buff[t] == LINEBREAK) ++t;
    start[startno] = static_cast<std::int16_t>(t);
    int lan = lnend[0].lan;
    lnendno = 0;
    crlnno = 0;
    int last = (edit ? std::min(bufc, bufsize) : bufsize) - 1;
    scrprintbuf(minx, miny, t, last, lan);
    ecur();
}

void screen::preln() {
    if (startno == 0 || bufc == 0) return;
    eraseall();
    --startno;
    lnendno = 0;
    crlnno = 0;
    scrprintbuf(minx, miny, start[startno], bufsize - 1, getlan(start[startno]));
    lnendno = 0;
    ecur();
    cury = miny;
    curx = lnend[0].scrx;
    bufc = lnend[0].index + 1;
    if (lnend[0].lan != lang) altlan();
    cur();
}

int screen::backsp(char ch) {
    ecur();
    if (curx <= minx && cury == miny) {
        preln();
        cur();
        return 0;
    }
    // Below, the cursor goes up to the line above. Bytes the editor never
    // writes (a line feed after a break, say) can put it at the start of line
    // 0 away from the corner: then there is no line above, and nothing is done.
    if ((ch == LINEBREAK || (curx <= minx && ch != MARKER)) && lnendno == 0) {
        cur();
        return 0;
    }
    if (ch == LINEBREAK) {
        --lnendno;
        --crlnno;
        cury -= vspan;
        curx = lnend[lnendno].scrx;
        cur();
        return 1;
    }
    if (ch == MARKER) {
        if (unwrap(bufc - 1)) --crlnno; // the marker ended the line above
        altlan();
        cur();
        return 1;
    }
    if (curx <= minx) { // the start of a wrapped line: the byte ends the line above
        --lnendno;
        --crlnno;
        cury -= vspan;
        curx = lnend[lnendno].scrx;
    }
    int lan = lang;
    placing pl = place(ch, curx, lan);
    curx -= pl.advance;
    if (pl.g) { // wiped by painting it again in the background colour
        p = pl.g;
        col = bkcol;
        p->paint16(curx, cury);
        col = prcol;
    }
    // the byte that made this line wrap is gone: the rest continues the line above
    if (unwrap(bufc - 1)) --crlnno;
    cur();
    return 1;
}

} // namespace tolu
