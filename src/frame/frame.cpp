// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the main key loop, the exit question, the error box, shutdown.
#include "frame/frame.h"

#include "buffer/buffer.h"
#include "display/qz256a.h"
#include "editor/screen.h"
#include "files/filec.h"
#include "frame/kb.h"
#include "frame/program.h"
#include "glyphs/glyphs.h"
#include "machine/host.h"
#include "machine/pc.h"
#include "print/print.h"

#include <algorithm>
#include <cstdlib>

namespace tolu {

int ascii = 0;
int scan = 0;

// One test covers all three allocations, since end() may run with some of them null: free ignores
// a null pointer.
void init() {
    col = 15;
    graph16c();
    cleardevice();
    strt = static_cast<letter*>(std::malloc(sizeof(letter) * NGLYPHS));
    temp = static_cast<char*>(std::malloc(BUFSIZE));
    buff = static_cast<char*>(std::malloc(BUFSIZE));
    if (!strt || !temp || !buff) {
        conputs("Not enough memory to start.\n");
        end();
        sysexit(1);
    }
}

// The order matters: init allocates strt, loadfnt16 fills it, and ldcur paints glyph CURSOR from
// it to cut the cursor image.
void maininit() {
    init();
    loadfnt16();
    loadref();
    ldcur();
}

void end() {
    host::drop_copy(); // the editor ends: what it kept of its text goes
    g.returntext();
    std::free(strt);
    std::free(temp);
    std::free(buff);
    std::free(icur);
    strt = nullptr;
    temp = nullptr;
    buff = nullptr;
    icur = nullptr;
}

void anykey() {
    if (getch() == 0) getch();
}

int end1() {
    // Index of the last byte: -1 for an empty text, 9998 for the longest, so it fits 16 bits.
    scr.endi = static_cast<std::int16_t>(bufsize - 1);
    scr.eraseall();
    rectangle(150, 180, 500, 230);
    scr.scrprint(260, 190, "     WARNING ! ", ENGLISH, TITLECOL, INPAGE);
    scr.scrprint(250, 210, "EXIT TO SYSTEM ..(Y/N)?", ENGLISH, TITLECOL, INPAGE);
    int ch = getch();
    if (ch == 'n' || ch == 'N') {
        scr.redraw();
        return 0;
    }
    end();
    return 1;
}

namespace {
const char* errortext(int num) {
    switch (num) {
    case 1:
        return "ERROR OPENING FILE ! ";
    case 2:
        return "ERROR WRITING FILE ! ";
    case 3:
        return "FILE TOO LONG TO OPEN ! ";
    case 4:
        return "NOT A TEXT FILE ! ";
    default:
        return "UNKNOWN ERROR !";
    }
}
} // namespace

void error(int num) {
    errorbox(errortext(num));
}

void errorbox(const char* text) {
    scr.endi = static_cast<std::int16_t>(bufsize - 1);
    conprintf("buff= %d   %d", bufc, bufsize);
    scr.eraseall();
    rectangle(150, 180, 500, 230);
    // a longer text starts further left, to end inside the box
    int width = 0;
    for (const char* c = text; *c; ++c)
        width += keycode(static_cast<unsigned char>(*c)) ? glyph(*c, ENGLISH)->hsize + GLYPHGAP
                                                         : SPACEWIDTH;
    scr.scrprint(std::max(155, std::min(260, 495 - width)), 190, text, ENGLISH, ERRCOL, INPAGE);
    scr.scrprint(250, 210, "PRESS ANY KEY TO CONTINUE.", ENGLISH, ERRCOL, INPAGE);
    anykey();
    scr.redraw();
}

namespace {

// The language marker of F5: one at the end of the text; inside it a pair,
// with the cursor between the two.
void switchscript() {
    bool inside = bufc < bufsize;
    // Room for both markers is asked for before either goes in, so a nearly full text is not left
    // with half a pair.
    if (!room(inside ? 2 : 1)) {
        beep();
        return;
    }
    if (inside) {
        // Markers take no room: at the very start of a wrapped line they
        // belong to the end of the line above, where the layout puts them.
        scr.ecur();
        scr.unwrap(bufc);
    }
    intobuf(MARKER);
    scr.altlan();
    if (bufc < bufsize) {
        // The second marker returns the text after the cursor to its own script. With the cursor
        // at 3, the markers take 3 and 4, and the step back from 5 leaves it at 4.
        intobuf(MARKER);
        --bufc;
        scr.relayout(); // the line ends below the cursor moved on by two bytes
    }
}

// Codes that add a byte to the text. Backspace and Esc are left out, so a full text does not block
// them.
bool inserts(int code) {
    return code == KEY_SPACE || keycode(code) || code == KEY_TAB || code == KEY_ENTER;
}

} // namespace

int dokey() {
    k.getkey();
    ascii = k.a;
    scan = k.s;
    editor::clear_notice(); // a notice stands until the next key
    if (ascii == 0) {
        if (scan == k.f[1]) scr.help();
        if (scan == k.f[2]) f.save();
        if (scan == k.f[3]) f.open();
        if (scan == k.f[4]) f.saveas();
        if (scan == k.f[5]) switchscript();
        if (scan == k.f[8]) f.close();
        if (scan == k.f[10]) print();
        if (scan == k.lt) scr.left(bufc > 0 ? buff[bufc - 1] : 0);
        if (scan == k.rt) scr.right(buff[bufc]);
        if (scan == k.up) scr.up();
        if (scan == k.dn) scr.dn();
    } else if (inserts(ascii) && !room(1)) {
        beep(); // the text is full: nothing changes
    } else if (bufc == bufsize) {
        if (keycode(ascii)) {
            scr.print(ascii);
            intobuf(ascii);
        } else if (ascii == KEY_BS) {
            if (scr.backsp(bufc > 0 ? buff[bufc - 1] : 0)) intobuf(KEY_BS);
        } else if (ascii == KEY_TAB) {
            scr.tab();
            intobuf(TAB);
        } else if (ascii == KEY_ENTER) {
            scr.newln();
            intobuf(LINEBREAK);
        } else if (ascii == KEY_SPACE) {
            scr.space();
            intobuf(SPACE);
        } else if (ascii == KEY_ESC) {
            return end1();
        }
    } else {
        scr.updtbuff();
    }
    return 0;
}

int main(const char* file, const Made* made) {
    buffinit();
    if (file) f.start(file);
    if (made) f.made(*made);
    for (;;)
        if (int r = dokey()) return r;
}

void startup() {
    bufc = 0;
    bufsize = 0;
    lnendno = 0;
    crlnno = 0;
    k = kb();
    maininit();
    scr = screen();
    scr.prhead();
    editor::forget_notice();
    f = filec();
    f.begin();
    host::set_rescue(rescue, {&buff, &bufsize, &f.saved, &f.name, MAXTEXT, &bufedits});
}

int program(const char* file) {
    startup();
    return main(file);
}

int program(const Made& made) {
    startup();
    return main(nullptr, &made);
}

} // namespace tolu
