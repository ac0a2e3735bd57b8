// SPDX-License-Identifier: GPL-3.0-or-later
// Laying the buffer out on the page again, and the edit inside the text.
#include "buffer/buffer.h"
#include "editor/screen.h"
#include "frame/frame.h"
#include "frame/kb.h"
#include "machine/pc.h"

namespace tolu {

void screen::scrprintbuf(int x, int y, int strti_, int stopi, int lan) {
    ecur();
    col = prcol;
    int i = strti_;
    for (; i <= stopi; ++i) {
        placing pl = place(buff[i], x, lan);
        if (pl.ends) {
            if (lnendno < 0 || lnendno > LASTLINE) break; // no such line: stop here
            lnend[lnendno] = {static_cast<std::int16_t>(i - 1), static_cast<std::int16_t>(x),
                              static_cast<std::int16_t>(lan)};
            if (lnendno == LASTLINE) { // the page is full
                crlnno = LASTLINE;
                curx = lnend[LASTLINE].scrx;
                cury = static_cast<std::int16_t>(y);
                bufc = lnend[LASTLINE].index + 1;
                moredn = 1;
                if (lang != lan) altlan();
                cur();
                return;
            }
            ++lnendno;
            ++crlnno;
            y += vspan;
            x = minx;
        }
        if (pl.g) {
            p = pl.g;
            p->paint16(x, y);
        }
        x += pl.advance;
    }
    curx = static_cast<std::int16_t>(x);
    cury = static_cast<std::int16_t>(y);
    crlnno = lnendno;
    if (lnendno >= 0 && lnendno <= LASTLINE)
        lnend[lnendno] = {static_cast<std::int16_t>(i - 1), static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(lan)};
    bufc = i;
    if (bufc > bufsize) {
        error(0);
        return;
    }
    moredn = bufc < bufsize ? 1 : 0;
    if (lang != lan) altlan();
    cur();
}

void screen::updtbuff() {
    int tasci = ascii;
    ecur();
    // What is typed at the start of a wrapped line goes to the end of the
    // line above when it fits there, as the layout of the whole page would
    // put it.
    if (tasci == KEY_SPACE || keycode(tasci) || tasci == KEY_TAB || tasci == KEY_ENTER)
        unwrap(bufc);

    // Wipe the page from the cursor on. Nothing but the text after the cursor
    // is drawn there (the cursor is hidden), so filling it with the background
    // leaves the same pixels as painting that text again in the background
    // colour, for much less: the rest of the cursor's line, then the lines
    // below it.
    setfillstyle(SOLID_FILL, bkcol);
    if (curx <= maxX - 2) bar(curx, cury, maxX - 2, cury + vspan - 1);
    if (cury + vspan <= maxY - 17) bar(2, cury + vspan, maxX - 2, maxY - 17);

    // Make the edit at the cursor, as at the end of the text.
    switch (tasci) {
    case KEY_BS:
        if (bufc != 0 && backsp(buff[bufc - 1])) intobuf(KEY_BS);
        break;
    case KEY_TAB:
        tab();
        intobuf(TAB);
        break;
    case KEY_ENTER:
        newln();
        intobuf(LINEBREAK);
        break;
    case KEY_SPACE:
        space();
        intobuf(SPACE);
        break;
    case KEY_ESC:
        if (end1()) sysexit(0);
        return;
    default:
        if (keycode(tasci)) {
            if (bufc > bufsize) error(0);
            print(tasci);
            intobuf(tasci);
        }
        break;
    }
    relayout();
}

void screen::relayout() {
    std::int16_t x = curx, y = cury, line = lnendno, lan = lang;
    int at = bufc;
    scrprintbuf(curx, cury, bufc, bufsize - 1, lang);
    ecur();
    curx = x;
    cury = y;
    lnendno = line;
    bufc = at;
    if (lang != lan) altlan();
    cur();
}

void screen::redraw() {
    eraseall();
    initmenu();
    endi = static_cast<std::int16_t>(bufsize - 1);
    scrprintbuf(minx, miny, strti, endi, 1);
    temp[0] = 0;
}

} // namespace tolu
