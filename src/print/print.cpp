// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/print.h"

#include "display/qz256a.h"
#include "editor/screen.h"
#include "frame/kb.h"
#include "print/qzprntr.h"

namespace tolu {

namespace {
void notice(const char* text, int colour) {
    scr.scrprint(200, statusy(), text, ENGLISH, colour, ONBAR);
}
} // namespace

void print() {
    printer pr;
    const char* busy = "Printing...Press Esc to Cancel.";
    notice(busy, 10);
    // The region ends at maxtxty. The 1 asks for a form feed before the page, and the 0 is the
    // colour that leaves no dots.
    int result = pr.printpage(scr.minx, scr.miny, scr.maxx, scr.maxtxty, 1, 0);
    notice(busy, 8);
    const char* outcome = result ? "Printing Over." : "Printing Aborted.";
    int colour = result ? 10 : 12;
    notice(outcome, colour);
    beep();
    // Redrawn in colour 8 after the beep, as the busy text was once the printing ended.
    notice(outcome, 8);
    scr.cur();
}

} // namespace tolu
