// SPDX-License-Identifier: GPL-3.0-or-later
// The graphics kernel: 640 x 480 pixels in 16 colours on an in-memory frame.
#include "machine.h"
#include "pc.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tolu {
namespace {

// Draws points, lines, bars, glyphs and image blocks into the host's frame, one byte per pixel,
// and keeps the current colours, the on flag and the last result in the machine's kernel record.
// initgraph() opens the display and sets that state, which line() and bar() then read. Drawing
// code clips to the screen and calls mark() for the rows it may change, so a host can redraw just
// those; new code that writes to the frame must do the same. The drawing functions do not check
// the on flag.
host::Kernel& kernel() {
    return host::machine().kernel;
}

bool inside(int x, int y) {
    return x >= 0 && y >= 0 && x < host::WIDTH && y < host::HEIGHT;
}

// Rows [y0, y1) (on the screen) are being drawn into.
inline void mark(int y0, int y1) {
    host::Drawn& d = host::machine().drawn;
    if (y0 < d.first) d.first = y0;
    if (y1 > d.last) d.last = y1;
}

void plot(int x, int y, int color) {
    if (!inside(x, y)) return;
    mark(y, y + 1);
    host::frame().px[y * host::WIDTH + x] = static_cast<std::uint8_t>(color & 15);
}

// Image blocks: a 4-byte header (width, height as little-endian 16-bit
// words) followed by one colour byte per pixel, row by row.
constexpr unsigned HEADER = 4;

} // namespace

// On failure *graphmode keeps its value, and the display's reason is stored for grapherrormsg().
void initgraph(int* graphdriver, int* graphmode, const char*) {
    host::Kernel& k = kernel();
    std::string why = host::current().open_display();
    if (!why.empty()) {
        k.on = false;
        k.result = grNotDetected;
        k.reason = why;
        if (graphdriver) *graphdriver = -1;
        return;
    }
    k.on = true;
    k.result = grOk;
    k.color = 15;
    k.fill = 15;
    if (graphdriver) *graphdriver = 9; // VGA
    if (graphmode) *graphmode = 2;     // 640 x 480, 16 colours
    cleardevice();
}

bool graphics_active() {
    return kernel().on;
}

void graphics_off() {
    // A repeated call ends here, so close_display() runs only after a successful initgraph().
    if (!kernel().on) return;
    kernel().on = false;
    host::current().close_display();
}

// Reading resets the result: a second call returns grOk, so a caller that needs the code must keep
// it.
int graphresult() {
    host::Kernel& k = kernel();
    int r = k.result;
    k.result = grOk;
    return r;
}

const char* grapherrormsg(int errorcode) {
    switch (errorcode) {
    case grOk:
        return "No error";
    case grNoInitGraph:
        return "graphics not initialized";
    case grNotDetected:
        // Points into the kernel's own string, so the text is valid only until reason changes.
        return kernel().reason.c_str();
    default:
        return "graphics error";
    }
}

int getmaxx() {
    return host::WIDTH - 1;
}
int getmaxy() {
    return host::HEIGHT - 1;
}

void cleardevice() {
    mark(0, host::HEIGHT);
    std::memset(host::frame().px, 0, sizeof host::frame().px);
}

void setcolor(int color) {
    kernel().color = color & 15;
}

// The fill pattern is ignored; bar() paints solid colour.
void setfillstyle(int, int color) {
    kernel().fill = color & 15;
}

void bar(int left, int top, int right, int bottom) {
    // The corners may come in any order and both ends are included. Clipping can leave an empty
    // range: left 650 and right 700 give x0 = 650 and x1 = 639, and nothing is drawn.
    int x0 = std::max(0, std::min(left, right)),
        x1 = std::min(host::WIDTH - 1, std::max(left, right));
    int y0 = std::max(0, std::min(top, bottom)),
        y1 = std::min(host::HEIGHT - 1, std::max(top, bottom));
    if (x0 > x1 || y0 > y1) return;
    mark(y0, y1 + 1);
    auto c = static_cast<std::uint8_t>(kernel().fill);
    std::uint8_t* px = host::frame().px;
    // Eight pixels at a time, as a loop (which a compiler may make a memset)
    const std::uint64_t cc = 0x0101010101010101ull * c;
    const int n = x1 - x0 + 1;
    for (int y = y0; y <= y1; ++y) {
        std::uint8_t* row = px + y * host::WIDTH + x0;
        int i = 0;
        // Colour 5 makes cc 0x0505050505050505, the same bytes in either byte order. A width of 19
        // takes two steps of eight, then three single pixels.
        for (; i + 8 <= n; i += 8) std::memcpy(row + i, &cc, 8);
        for (; i < n; ++i) row[i] = c;
    }
}

void line(int x1, int y1, int x2, int y2) {
    // Bresenham's method for all directions, with dy kept negative so that one error term serves
    // both axes. From (0, 0) to (4, 2), err starts at 4 - 2 = 2 and the points are (0, 0), (1, 1),
    // (2, 1), (3, 2), (4, 2). Both ends are drawn, and equal ends give one pixel.
    int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot(x1, y1, kernel().color);
        if (x1 == x2 && y1 == y2) break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void rectangle(int left, int top, int right, int bottom) {
    line(left, top, right, top);
    line(right, top, right, bottom);
    line(right, bottom, left, bottom);
    line(left, bottom, left, top);
}

void putpixel(int x, int y, int color) {
    plot(x, y, color);
}

namespace {

// For each byte of a glyph row, the eight pixels it sets: 0xFF in the byte
// of each set bit, the leftmost bit (bit 7) in the lowest byte.
constexpr std::array<std::uint64_t, 256> spread = [] {
    // Byte 0xC0 gives 0xFFFF in the low 16 bits. Stored little-endian, these are the two leftmost
    // pixels; the table depends on that byte order.
    std::array<std::uint64_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned j = 0; j < 8; ++j)
            if (b & (0x80u >> j)) t[b] |= std::uint64_t{0xFF} << (8 * j);
    return t;
}();

// Eight pixels at p take colour c where mask is set.
inline void blend8(std::uint8_t* p, std::uint64_t mask, std::uint64_t c) {
    std::uint64_t d;
    // memcpy because p may have any alignment.
    std::memcpy(&d, p, 8);
    d = (d & ~mask) | (c & mask);
    std::memcpy(p, &d, 8);
}

} // namespace

void putbits(int x, int y, const std::uint16_t* rows, int nrows, int width, int color) {
    if (width <= 0 || nrows <= 0) return;
    if (width > 16) width = 16;
    auto c = static_cast<std::uint8_t>(color & 15);
    // Bit 15 is the leftmost column. Width 5 gives 0xF800, which drops bits beyond the glyph's
    // width.
    unsigned keep = (0xFFFFu << (16 - width)) & 0xFFFFu;
    std::uint8_t* px = host::frame().px;
    // Clipped once for the whole block: 16 columns wholly on the screen are
    // painted eight at a time.
    if (x >= 0 && y >= 0 && x + 16 <= host::WIDTH && y + nrows <= host::HEIGHT) {
        // All 16 columns must fit even for a narrow glyph, because blend8 rewrites eight bytes at
        // a time, including those its mask leaves unchanged.
        mark(y, y + nrows);
        std::uint64_t cc = 0x0101010101010101ull * c;
        for (int i = 0; i < nrows; ++i) {
            unsigned bits = rows[i] & keep;
            if (!bits) continue;
            std::uint8_t* row = px + (y + i) * host::WIDTH + x;
            if (bits >> 8) blend8(row, spread[bits >> 8], cc);
            if (bits & 0xFF) blend8(row + 8, spread[bits & 0xFF], cc);
        }
        return;
    }
    // Near or across an edge, plot() clips each pixel by itself.
    for (int i = 0; i < nrows; ++i)
        for (int j = 0; j < width; ++j)
            if (rows[i] & keep & (0x8000u >> j)) plot(x + j, y + i, color);
}

int getpixel(int x, int y) {
    return inside(x, y) ? host::frame().px[y * host::WIDTH + x] : 0;
}

// The corners (0, 0) and (9, 4) need 4 + 10 * 5 = 54 bytes. A buffer for getimage() must have at
// least this size.
unsigned imagesize(int left, int top, int right, int bottom) {
    unsigned w = static_cast<unsigned>(std::abs(right - left) + 1);
    unsigned h = static_cast<unsigned>(std::abs(bottom - top) + 1);
    return HEADER + w * h;
}

void getimage(int left, int top, int right, int bottom, void* bitmap) {
    auto* b = static_cast<std::uint8_t*>(bitmap);
    int w = std::abs(right - left) + 1, h = std::abs(bottom - top) + 1;
    int x0 = std::min(left, right), y0 = std::min(top, bottom);
    b[0] = static_cast<std::uint8_t>(w & 0xFF);
    b[1] = static_cast<std::uint8_t>(w >> 8);
    b[2] = static_cast<std::uint8_t>(h & 0xFF);
    b[3] = static_cast<std::uint8_t>(h >> 8);
    // what lies off the screen reads as colour 0
    std::memset(b + HEADER, 0, static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    // With x0 = -3 and w = 10, columns 0 to 6 are copied, starting at column 3 of the block; the
    // first three stay 0.
    const int xa = std::max(x0, 0), xb = std::min(x0 + w, host::WIDTH);
    if (xa >= xb) return;
    const std::uint8_t* px = host::frame().px;
    for (int y = std::max(y0, 0); y < std::min(y0 + h, host::HEIGHT); ++y)
        std::memcpy(b + HEADER + static_cast<unsigned>((y - y0) * w + (xa - x0)),
                    px + y * host::WIDTH + xa, static_cast<std::size_t>(xb - xa));
}

void putimage(int left, int top, const void* bitmap, int op) {
    const auto* b = static_cast<const std::uint8_t*>(bitmap);
    const int w = b[0] | (b[1] << 8), h = b[2] | (b[3] << 8);
    // clipped once for each row
    const int xa = std::max(left, 0), xb = std::min(left + w, host::WIDTH);
    if (xa >= xb) return;
    std::uint8_t* px = host::frame().px;
    // A block wholly above or below the screen has no rows to mark.
    if (std::max(top, 0) < std::min(top + h, host::HEIGHT))
        mark(std::max(top, 0), std::min(top + h, host::HEIGHT));
    for (int y = std::max(top, 0); y < std::min(top + h, host::HEIGHT); ++y) {
        const std::uint8_t* src = b + HEADER + static_cast<unsigned>((y - top) * w + (xa - left));
        std::uint8_t* dst = px + y * host::WIDTH + xa;
        // Drawing the same block twice with XOR_PUT restores the pixels beneath; any other op
        // overwrites them.
        if (op == XOR_PUT) {
            for (int x = 0; x < xb - xa; ++x)
                dst[x] = static_cast<std::uint8_t>((dst[x] ^ src[x]) & 15);
        } else {
            std::memcpy(dst, src, static_cast<std::size_t>(xb - xa));
        }
    }
}

} // namespace tolu
