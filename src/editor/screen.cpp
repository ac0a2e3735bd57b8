// SPDX-License-Identifier: GPL-3.0-or-later
// The screen model and character entry.
#include "editor/screen.h"

#include "buffer/buffer.h"
#include "display/qz256a.h"
#include "machine/pc.h"

namespace tolu {

screen scr;
lineend lnend[NLINES];
std::int16_t lnendno = 0;
std::int16_t crlnno = 0;

placing screen::place(letter* g, int x) const {
    pagefit f = fitglyph(g->hsize, x, maxx);
    return {g, f.ends, f.advance};
}

placing screen::place(char b, int x, int& lan) const {
    placing pl;
    if (keycode(b)) {
        pl = place(glyph(b, lan), x);
    } else if (b == MARKER) {
        lan = lan ? 0 : 1;
    } else if (b == TAB || b == SPACE || b == LINEBREAK) {
        pagefit f = fitblank(b, x, maxx);
        pl.ends = f.ends;
        pl.advance = f.advance;
    }
    return pl;
}

void screen::eraseall() {
    setfillstyle(SOLID_FILL, bkcol);
    bar(2, 33, maxX - 2, maxY - 17);
    std::erase_if(labels, [](const label& l) { return l.y >= 33 && l.y <= maxY - 17; });
    curon = 0;
}

void screen::mkvrend() {
    lnend[lnendno] = {static_cast<std::int16_t>(bufc - 1), curx, lang};
}

void screen::cur() {
    if (curon) return;
    putimage(curx, cury + 1, icur, XOR_PUT);
    curon = 1;
}

void screen::ecur() {
    if (!curon) return;
    putimage(curx, cury + 1, icur, XOR_PUT);
    curon = 0;
}

// Ends the cursor's line before the byte about to go in at bufc; on the last
// line the page first scrolls up by one line. Returns 0, ending nothing, when
// the page could not make room (the line-end table has no 36th record).
int screen::endline() {
    if (lnendno >= LASTLINE) nxtln(1);
    if (lnendno < 0 || lnendno >= LASTLINE) return 0;
    lnend[lnendno] = {static_cast<std::int16_t>(bufc - 1), curx, lang};
    ++lnendno;
    ++crlnno;
    cury += vspan;
    curx = minx;
    return 1;
}

void screen::print(int ascii) {
    ecur();
    col = prcol;
    int lan = lang;
    placing pl = place(static_cast<char>(ascii), curx, lan);
    chara = static_cast<std::int16_t>(glyphno(ascii, lang));
    p = pl.g;
    if (pl.ends) {
        endline();
        // a scroll lays the page out again, which uses these work fields
        chara = static_cast<std::int16_t>(glyphno(ascii, lang));
        p = pl.g;
        col = prcol;
    }
    p->paint16(curx, cury);
    curx += pl.advance;
    cur();
}

// A space or a tab: room on the line, nothing drawn.
void screen::space() {
    ecur();
    int lan = lang;
    placing pl = place(SPACE, curx, lan);
    if (pl.ends) endline();
    curx += pl.advance;
    cur();
}

void screen::tab() {
    ecur();
    int lan = lang;
    placing pl = place(TAB, curx, lan);
    if (pl.ends) endline();
    curx += pl.advance;
    cur();
}

void screen::newln() {
    ecur();
    endline();
    cur();
}

void screen::altlan() {
    if (lang == MALAYALAM) {
        lang = ENGLISH;
        scrprint(550, statusy(),
                 "\x02"
                 "ahulxA",
                 ENGLISH, BARCOL, ONBAR);
        scrprint(550, statusy(), "ENGLISH", ENGLISH, HINTCOL, ONBAR);
    } else {
        lang = MALAYALAM;
        scrprint(550, statusy(), "ENGLISH", ENGLISH, BARCOL, ONBAR);
        scrprint(550, statusy(),
                 "\x02"
                 "ahulxA",
                 ENGLISH, HINTCOL, ONBAR);
    }
    cur();
    col = prcol;
}

} // namespace tolu
