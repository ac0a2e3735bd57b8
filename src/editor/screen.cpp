// The screen model and character entry.
#include "editor/screen.h"

#include "buffer/buffer.h"
#include "display/qz256a.h"
#include "platform/pc.h"

namespace tolu {

screen scr;
lineend lnend[NLINES];
std::int16_t lnendno = 0;
std::int16_t crlnno = 0;

void screen::eraseall() {
    setfillstyle(SOLID_FILL, bkcol);
    bar(2, 33, maxX - 2, maxY - 17);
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
    int g = glyphno(ascii, lang);
    chara = static_cast<std::int16_t>(g);
    p = &strt[g];
    if (curx + p->hsize > maxx) {
        endline();
        // a scroll lays the page out again, which uses these work fields
        chara = static_cast<std::int16_t>(g);
        p = &strt[g];
        col = prcol;
    }
    p->paint16(curx, cury);
    curx += p->hsize + 2;
    cur();
}

void screen::space() {
    ecur();
    if (curx + 5 > maxx) endline();
    curx += 5;
    cur();
}

void screen::tab() {
    ecur();
    if (curx + 30 > maxx) endline();
    curx += 30;
    cur();
}

void screen::newln() {
    ecur();
    endline();
    cur();
}

void screen::altlan() {
    if (lang == 1) {
        lang = 0;
        scrprint(550, maxY - 12,
                 "\x02"
                 "ahulxA",
                 0, 8, 0);
        scrprint(550, maxY - 12, "ENGLISH", 0, 10, 0);
    } else {
        lang = 1;
        scrprint(550, maxY - 12, "ENGLISH", 0, 8, 0);
        scrprint(550, maxY - 12,
                 "\x02"
                 "ahulxA",
                 0, 10, 0);
    }
    cur();
    col = prcol;
}

} // namespace tolu
