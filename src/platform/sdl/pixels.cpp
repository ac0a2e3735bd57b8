/*
 * Turns a frame of palette indexes into 32-bit pixels and finds the rows that need drawing again.
 * place picks a whole-number scale and centres the picture, and put_rows draws a range of frame
 * rows there, clipped to the output; to_argb does this for the whole frame into an image of the
 * frame's own size. take_changes compares a frame with the copy last taken and gives the changed
 * rows as half-open runs, the same form of range that put_rows takes.
 */
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace tolu::sdl {

using host::HEIGHT;
using host::WIDTH;

const Palette& argb_palette() {
    static const Palette lut = [] {
        Palette t{};
        // The palette has no alpha, so full alpha is added here: 0x0000AA becomes 0xFF0000AA.
        for (int i = 0; i < 16; ++i) t[i] = 0xFF000000u | host::vga_palette[i];
        return t;
    }();
    return lut;
}

Placement place(int w, int h) {
    Placement p;
    // A 1300 x 1000 output gives scale 2 at x = 10, y = 20. One 600 wide stays at scale 1 with x =
    // -20, and put_rows cuts off the sides.
    p.scale = std::max(1, std::min(w / WIDTH, h / HEIGHT));
    p.x = (w - WIDTH * p.scale) / 2;
    p.y = (h - HEIGHT * p.scale) / 2;
    return p;
}

void put_rows(const host::Frame& frame, int y0, int y1, const Palette& palette, Image out,
              Placement at) {
    const int s = at.scale;
    const int xa = std::max(0, at.x), xb = std::min(out.w, at.x + WIDTH * s);
    if (xa >= xb) return;
    const bool whole = xa == at.x && xb == at.x + WIDTH * s;
    auto row = [&](int r) {
        return reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(out.px) +
                                                static_cast<std::size_t>(r) * out.pitch);
    };
    for (int y = std::max(0, y0); y < std::min(HEIGHT, y1); ++y) {
        const int top = at.y + y * s;
        const int r0 = std::max(top, 0), r1 = std::min(top + s, out.h);
        if (r0 >= r1) continue;
        const std::uint8_t* src = frame.px + static_cast<std::size_t>(y) * WIDTH;
        std::uint32_t* dst = row(r0) + xa;
        if (!whole) {
            // Starting at xa keeps x - at.x from going negative; the mask keeps the index inside
            // the 16 entries.
            for (int x = xa; x < xb; ++x) *dst++ = palette[src[(x - at.x) / s] & 15];
        } else if (s == 1) {
            for (int x = 0; x < WIDTH; ++x) dst[x] = palette[src[x] & 15];
        } else if (s == 2) {
            for (int x = 0; x < WIDTH; ++x) dst[2 * x] = dst[2 * x + 1] = palette[src[x] & 15];
        } else {
            for (int x = 0; x < WIDTH; ++x)
                for (int k = 0; k < s; ++k) *dst++ = palette[src[x] & 15];
        }
        // The other rows of a scaled pixel row are copies of the first
        // (r0 < r1 here, so there are r1 - r0 - 1 of them, none at scale 1).
        const std::size_t bytes = static_cast<std::size_t>(xb - xa) * sizeof(std::uint32_t);
        unsigned char* first = reinterpret_cast<unsigned char*>(row(r0) + xa);
        unsigned char* next = first;
        for (int copies = r1 - r0 - 1; copies > 0; --copies) {
            next += out.pitch;
            std::memcpy(next, first, bytes);
        }
    }
}

void to_argb(const host::Frame& frame, void* out, std::size_t pitch) {
    put_rows(frame, 0, HEIGHT, argb_palette(), Image{out, pitch, WIDTH, HEIGHT}, Placement{});
}

void take_changes(const host::Frame& frame, host::Frame& shown, std::vector<Rows>& runs,
                  Rows within) {
    runs.clear();
    for (int y = std::max(0, within.first); y < std::min(HEIGHT, within.last); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * WIDTH;
        if (std::memcmp(frame.px + at, shown.px + at, WIDTH) == 0) continue;
        // Updating shown here means a second call with the same frame yields no runs, so the
        // caller has to draw these.
        std::memcpy(shown.px + at, frame.px + at, WIDTH);
        // Changed rows 3, 4 and 7 become {3, 5} and {7, 8}.
        if (!runs.empty() && runs.back().last == y)
            runs.back().last = y + 1;
        else
            runs.push_back(Rows{y, y + 1});
    }
}

} // namespace tolu::sdl
