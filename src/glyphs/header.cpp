// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the screen, the help and about box, and the reset of the view.
#include "buffer/buffer.h"
#include "display/qz256a.h"
#include "editor/screen.h"
#include "frame/frame.h"
#include "machine/pc.h"

#include <cstring>

namespace tolu {

// Draws the editor's fixed frame, shows the help box and resets the view. prhead paints the bars
// and the empty page, then leaves the fill colour at the page's. help covers the page, waits for a
// key and has it redrawn. initmenu writes to temp, so init must have allocated it first.
void screen::prhead() {
    setcolor(WHITE);
    rectangle(1, 1, maxX, maxY);
    line(1, 16, maxX, 16);
    setfillstyle(SOLID_FILL, BLUE); // the title bar
    bar(2, 2, maxX - 1, 15);
    line(1, 32, maxX - 1, 32);
    setfillstyle(SOLID_FILL, BARCOL); // the menu bar
    bar(2, 17, maxX - 2, 31);
    eraseall(); // the page
    line(1, maxY - 16, maxX, maxY - 16);
    setfillstyle(SOLID_FILL, BARCOL); // the status bar
    bar(2, maxY - 15, maxX - 1, maxY - 1);
    scrprint(5, 4, "\x02 DWF \x02 (Malayalam Text Editor)", ENGLISH, TITLECOL, INPAGE);
    // Each \x02 switches script, so the pair shows only the "a" in Malayalam. The literal is split
    // there because "a" is a hex digit and would join the escape.
    scrprint(5, 20,
             " Open F3\tSave F2\tSave as F4\tClose F8\tE/\x02"
             "a\x02 F5\tPrint Page F10\tHelp "
             "F1\tExit Esc ",
             ENGLISH, HINTCOL, INPAGE);
    scrprint(550, statusy(),
             "\x02"
             "ahulxA",
             ENGLISH, HINTCOL, ONBAR);
    setfillstyle(SOLID_FILL, bkcol);
}

namespace {

// The maker's name is kept scrambled: each character stands three places on.
constexpr char maker[14] = "WKH#WROX#WHDP";

// Works in place up to the zero byte, so it needs a writable, terminated copy; a second run would
// shift the text again.
void unscramble(char* s) {
    for (; *s; ++s) *s = static_cast<char>(*s - 3);
}

} // namespace

void screen::help() {
    char name[14];
    std::memcpy(name, maker, sizeof name);
    // Index of the last byte, -1 for an empty text, set before erasing as in end1 and errorbox.
    endi = static_cast<std::int16_t>(bufsize - 1);
    eraseall();
    rectangle(150, 80, 500, 350);
    scrprint(200, 100, "\t\t\tHELP ", ENGLISH, TITLECOL, INPAGE);
    scrprint(200, 120, "OPEN HELP.TLU FOR DETAILS.", ENGLISH, HINTCOL, INPAGE);
    scrprint(200, 140, "\t\t    ABOUT", ENGLISH, TITLECOL, INPAGE);
    scrprint(200, 160, "TOLU", ENGLISH, BOXCOL, INPAGE);
    scrprint(200, 180, "MALAYALAM TEXT EDITOR FOR DOS", ENGLISH, BOXCOL, INPAGE);
    scrprint(200, 200, "MADE BY  :", ENGLISH, BOXCOL, INPAGE);
    unscramble(name);
    scrprint(200, 220, name, ENGLISH, BOXCOL, INPAGE);
    scrprint(200, 240, "KOCHI, KERALA", ENGLISH, BOXCOL, INPAGE);
    scrprint(200, 260, "IN CASE OF BUGS, MAIL DETAILS TO ", ENGLISH, HINTCOL, INPAGE);
    scrprint(200, 280, "tolu@example.org", ENGLISH, BOXCOL, INPAGE);
    scrprint(200, 300, "PRESS ANY KEY TO RETURN.", ENGLISH, HINTCOL, INPAGE);
    anykey();
    redraw();
}

void screen::initmenu() {
    strti = 0;
    lnendno = 0;
    crlnno = 0;
    startno = 0;
    start[0] = 0;
    // Script 0 is English; the view starts in Malayalam.
    if (lang == 0) altlan();
    temp[0] = 0;
}

} // namespace tolu
