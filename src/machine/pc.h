// SPDX-License-Identifier: GPL-3.0-or-later
// The PC services as the editor sees them: a 640 x 480 16-colour graphics
// kernel, BIOS calls through register blocks, the console keyboard, the
// speaker, the printer device and process exit. Everything here is served by
// the host backend installed with tolu::host::install (see host.h).
#pragma once

#include <cstdint>

namespace tolu {

// ---- graphics kernel -------------------------------------------------------

constexpr int DETECT = 0;
constexpr int grOk = 0;
constexpr int grNotDetected = -2;
constexpr int grNoInitGraph = -1;
constexpr int SOLID_FILL = 1;

// The 16 colours.
constexpr int BLACK = 0, BLUE = 1, GREEN = 2, CYAN = 3, RED = 4, MAGENTA = 5, BROWN = 6,
              LIGHTGRAY = 7, DARKGRAY = 8, LIGHTBLUE = 9, LIGHTGREEN = 10, LIGHTCYAN = 11,
              LIGHTRED = 12, LIGHTMAGENTA = 13, YELLOW = 14, WHITE = 15;
constexpr int XOR_PUT = 1;

void initgraph(int* graphdriver, int* graphmode, const char* pathtodriver);
int graphresult();
const char* grapherrormsg(int errorcode);
int getmaxx();
int getmaxy();
void cleardevice();
void setcolor(int color);
void setfillstyle(int pattern, int color);
void bar(int left, int top, int right, int bottom);
void line(int x1, int y1, int x2, int y2);
void rectangle(int left, int top, int right, int bottom);
void putpixel(int x, int y, int color);
// Our own: the set bits of nrows 16-bit rows (bit 15 leftmost, the first
// width columns of each) painted downwards from (x, y) in color, as putpixel
// would paint them one by one; the other pixels are left as they are.
void putbits(int x, int y, const std::uint16_t* rows, int nrows, int width, int color);
int getpixel(int x, int y);
unsigned imagesize(int left, int top, int right, int bottom);
void getimage(int left, int top, int right, int bottom, void* bitmap);
void putimage(int left, int top, const void* bitmap, int op);

// Whether the graphics mode is on; ending it closes the display.
bool graphics_active();
void graphics_off();

// ---- BIOS ------------------------------------------------------------------

// A register block: the general registers as words, with the byte halves of
// AX..DX reachable through the accessors.
struct regs {
    std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, cflag = 0, flags = 0;

    std::uint8_t al() const { return lo(ax); }
    std::uint8_t ah() const { return hi(ax); }
    std::uint8_t bl() const { return lo(bx); }
    std::uint8_t bh() const { return hi(bx); }
    std::uint8_t cl() const { return lo(cx); }
    std::uint8_t ch() const { return hi(cx); }
    std::uint8_t dl() const { return lo(dx); }
    std::uint8_t dh() const { return hi(dx); }
    void al(std::uint8_t v) { setlo(ax, v); }
    void ah(std::uint8_t v) { sethi(ax, v); }
    void bl(std::uint8_t v) { setlo(bx, v); }
    void bh(std::uint8_t v) { sethi(bx, v); }
    void cl(std::uint8_t v) { setlo(cx, v); }
    void ch(std::uint8_t v) { sethi(cx, v); }
    void dl(std::uint8_t v) { setlo(dx, v); }
    void dh(std::uint8_t v) { sethi(dx, v); }

  private:
    static std::uint8_t lo(std::uint16_t w) { return static_cast<std::uint8_t>(w & 0xFF); }
    static std::uint8_t hi(std::uint16_t w) { return static_cast<std::uint8_t>(w >> 8); }
    static void setlo(std::uint16_t& w, std::uint8_t v) {
        w = static_cast<std::uint16_t>((w & 0xFF00) | v);
    }
    static void sethi(std::uint16_t& w, std::uint8_t v) {
        w = static_cast<std::uint16_t>((w & 0x00FF) | (v << 8));
    }
};

constexpr int VIDEO = 0x10;
constexpr int KEYBOARD = 0x16;
constexpr int PRINTER = 0x17;

// Calls BIOS service intno: 10h (AH 0Fh video state, AH 0Dh read pixel,
// AX 0003h text mode), 16h (AH 00h wait for a key), 17h (AH 02h printer
// status, AH 01h initialise the printer: a job under way ends there).
// Unknown functions leave out equal to in.
void int86(int intno, const regs* in, regs* out);

// ---- console, speaker, printer, exit ---------------------------------------

int getch(); // one byte; a key without a character code gives 0, then its scan code
int kbhit(); // non-zero when a key is waiting; the key stays unread
void sound(int hz);
void nosound();
void delay(unsigned ms);
void prnout(int byte); // the standard printer device, raw and unbuffered
[[noreturn]] void sysexit(int status);

// A second folder in which data files (the fonts, the help document) are
// looked for when the current folder has none: the host's; often empty.
const char* datadir();

// Standard output, flushed at once (the console messages).
void conputs(const char* text);
void conprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace tolu
