// SPDX-License-Identifier: GPL-3.0-or-later
#include "print/qzprntr.h"

namespace tolu {

namespace {
constexpr int ESC = 0x1B, LF = 0x0A, CR = 0x0D, FF = 0x0C, HT = 0x09;
constexpr int OUT_OF_PAPER = 0x20, IO_ERROR = 0x08;
} // namespace

// Video function 0Fh returns the active page in BH; getpix() needs it for each pixel it reads.
printer::printer() {
    ii.ah(0x0F);
    int86(VIDEO, &ii, &oo);
    page = oo.bh();
}

int printer::status(int n) {
    ii.ah(0x02);
    ii.dx = static_cast<std::uint16_t>(n);
    int86(PRINTER, &ii, &oo);
    return oo.ah();
}

int printer::getpix(int x, int y) {
    ii.ah(0x0D);
    ii.cx = static_cast<std::uint16_t>(x);
    ii.dx = static_cast<std::uint16_t>(y);
    ii.bh(static_cast<std::uint8_t>(page & 0xFF));
    int86(VIDEO, &ii, &oo);
    return oo.al();
}

void printer::cancelprint() {
    prnout(0x7F);
    // The 7Fh is itself one of the awaited bytes, so the count starts at 1: with 10 open, nine
    // zeros follow it.
    for (int i = 1; i < open; ++i) prnout(0);
    open = 0;
    ii.ah(0x01);
    ii.dx = 0;
    int86(PRINTER, &ii, &oo);
}

// A key waiting is taken; Esc cancels the print, any other key is dropped.
int printer::cancelled() {
    if (!kbhit()) return 0;
    if (getch() != 27) return 0;
    cancelprint();
    return 1;
}

int printer::printpage(int minx, int miny, int maxx, int maxy, int strt, int bkcol) {
    // Asked before the first byte goes out, so there is nothing to cancel yet.
    if (status(0) & OUT_OF_PAPER) return 0;
    if (cancelled()) return 0;
    if (strt) {
        prnout(FF);
        prnout(LF);
        prnout(LF);
        prnout(LF);
    }
    prnout(LF);
    prnout(CR);
    prnout(ESC);
    prnout('A');
    prnout(8);
    // Two bytes for each row: 200 rows make 400, sent as low byte 144 and high byte 1.
    int n = maxy < miny ? 0 : 2 * (maxy - miny + 1);
    for (int cr = minx; cr < maxx; cr += 8) {
        prnout(HT);
        prnout(ESC);
        prnout('L');
        prnout(n % 256);
        prnout(n / 256);
        // Kept exact from here on, since cancelprint() fills up just this many bytes.
        open = n;
        // Rows go out from the bottom up along the print line, which turns the picture. The
        // leftmost pixel of the band is bit 80h.
        for (int row = maxy; row >= miny; --row) {
            if (cancelled()) return 0;
            int chr = 0;
            for (int col = cr, bit = 0x80; col < cr + 8; ++col, bit >>= 1)
                if (getpix(col, row) != bkcol) chr |= bit;
            prnout(chr);
            prnout(chr);
            open -= 2;
        }
        prnout(LF);
        prnout(CR);
    }
    // the page counts as printed only when every byte reached the printer
    if (status(0) & IO_ERROR) return 0;
    return 1;
}

} // namespace tolu
