// SPDX-License-Identifier: GPL-3.0-or-later
#include "display/qz256a.h"

#include "machine/pc.h"

namespace tolu {

// Sets up graphics through initgraph and leaves it through a video interrupt; maxX and maxY stay 0
// until graph16c runs, so it must precede drawing bounded by them.
std::int16_t maxX = 0;
std::int16_t maxY = 0;
graph256c c;
graph256c g;

void graph16c() {
    int GraphDriver = DETECT, GraphMode = 0;
    initgraph(&GraphDriver, &GraphMode, "");
    int ErrorCode = graphresult();
    maxX = static_cast<std::int16_t>(getmaxx());
    maxY = static_cast<std::int16_t>(getmaxy());
    if (ErrorCode != grOk) {
        conprintf(" Graphics System Error: %s\n", grapherrormsg(ErrorCode));
        sysexit(1);
    }
}

void graph256c::returntext() {
    regs in, out;
    // AH = 0 selects the BIOS set-mode call and AL = 3 the 80 x 25 colour text mode.
    in.ax = 0x0003;
    int86(VIDEO, &in, &out);
}

} // namespace tolu
