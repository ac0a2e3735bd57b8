// The dot-matrix printer driver: a rectangle of the screen, read back pixel
// by pixel, sent as ESC/P 8-dot bit-image bands, turned a quarter turn.
#pragma once

#include "platform/pc.h"

#include <cstdint>

namespace tolu {

class printer {
  public:
    regs ii;
    regs oo;
    std::int16_t page = 0; // the active display page

    printer();
    int status(int n);
    int getpix(int x, int y);
    void cancelprint();
    // 1 when the whole region went out, 0 when nothing was printed (out of
    // paper), Esc cancelled it, or the printer reported an I/O error once
    // the page was sent.
    int printpage(int minx, int miny, int maxx, int maxy, int strt, int bkcol);

  private:
    int cancelled();
};

} // namespace tolu
