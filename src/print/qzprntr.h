// SPDX-License-Identifier: GPL-3.0-or-later
// The dot-matrix printer driver: a rectangle of the screen, read back pixel
// by pixel, sent as ESC/P 8-dot bit-image bands, turned a quarter turn.
#pragma once

#include "machine/pc.h"

#include <cstdint>

namespace tolu {

class printer {
  public:
    regs ii;
    regs oo;
    std::int16_t page = 0; // the active display page
    int open = 0;          // column bytes the bit-image command under way still awaits

    printer();
    int status(int n);
    int getpix(int x, int y);
    // 7Fh, then blank columns to the end of the bit-image command under way
    // (the printer takes whatever comes next as its columns: the next job
    // would be lost in them), then the printer initialised, which ends the
    // job (a print queue drops it).
    void cancelprint();
    // 1 when the whole region went out, 0 when nothing was printed (out of
    // paper), Esc cancelled it, or the printer reported an I/O error once
    // the page was sent.
    int printpage(int minx, int miny, int maxx, int maxy, int strt, int bkcol);

  private:
    int cancelled();
};

} // namespace tolu
