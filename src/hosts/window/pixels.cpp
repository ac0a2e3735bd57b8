// SPDX-License-Identifier: GPL-3.0-or-later
#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace tolu::sdl {

using host::HEIGHT;
using host::WIDTH;

const Palette& argb_palette() {
    static const Palette lut = [] {
        Palette t{};
        for (int i = 0; i < 16; ++i) t[i] = 0xFF000000u | host::vga_palette[i];
        return t;
    }();
    return lut;
}

Placement place(int w, int h) {
    Placement p;
    p.scale = std::max(1, std::min(w / WIDTH, h / HEIGHT));
    p.x = (w - WIDTH * p.scale) / 2;
    p.y = (h - HEIGHT * p.scale) / 2;
    return p;
}

void put_rows(const host::Frame& frame, int y0, int y1, const Palette& palette, Image out,
              Placement at, int x0, int x1) {
    const int s = at.scale;
    x0 = std::max(0, x0);
    x1 = std::min(WIDTH, x1);
    const int xa = std::max(0, at.x + x0 * s), xb = std::min(out.w, at.x + x1 * s);
    if (xa >= xb) return;
    const bool whole = xa == at.x + x0 * s && xb == at.x + x1 * s;
    const int n = x1 - x0;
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
            for (int x = xa; x < xb; ++x) *dst++ = palette[src[(x - at.x) / s] & 15];
        } else if (s == 1) {
            for (int x = 0; x < n; ++x) dst[x] = palette[src[x0 + x] & 15];
        } else if (s == 2) {
            for (int x = 0; x < n; ++x) dst[2 * x] = dst[2 * x + 1] = palette[src[x0 + x] & 15];
        } else {
            for (int x = x0; x < x1; ++x)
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

namespace {

// The columns in which two rows differ (they do), found eight at a time.
Cols differing(const std::uint8_t* a, const std::uint8_t* b) {
    auto word = [](const std::uint8_t* p, int i) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        return w;
    };
    int l = 0, r = WIDTH;
    while (l < WIDTH && word(a, l) == word(b, l)) l += 8;
    while (r > l && word(a, r - 8) == word(b, r - 8)) r -= 8;
    while (a[l] == b[l]) ++l;
    while (a[r - 1] == b[r - 1]) --r;
    return Cols{l, r};
}

} // namespace

void take_changes(const host::Frame& frame, host::Frame& shown, std::vector<Rows>& runs,
                  Rows within, std::vector<Cols>* cols) {
    runs.clear();
    if (cols) cols->clear();
    for (int y = std::max(0, within.first); y < std::min(HEIGHT, within.last); ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * WIDTH;
        if (std::memcmp(frame.px + at, shown.px + at, WIDTH) == 0) continue;
        Cols c;
        if (cols) c = differing(frame.px + at, shown.px + at);
        std::memcpy(shown.px + at, frame.px + at, WIDTH);
        if (!runs.empty() && runs.back().last == y) {
            runs.back().last = y + 1;
            if (cols) {
                cols->back().left = std::min(cols->back().left, c.left);
                cols->back().right = std::max(cols->back().right, c.right);
            }
        } else {
            runs.push_back(Rows{y, y + 1});
            if (cols) cols->push_back(c);
        }
    }
}

namespace {

std::uint64_t row_hash(const host::Frame& f, int y) {
    const unsigned char* p = f.px + static_cast<std::size_t>(y) * WIDTH;
    std::uint64_t h = 0;
    for (int i = 0; i < WIDTH; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return h;
}

bool same_row(const host::Frame& a, int ya, const host::Frame& b, int yb) {
    return std::memcmp(a.px + static_cast<std::size_t>(ya) * WIDTH,
                       b.px + static_cast<std::size_t>(yb) * WIDTH, WIDTH) == 0;
}

} // namespace

std::optional<Shift> find_shift(const host::Frame& frame, const host::Frame& shown, Rows within) {
    const int lo = std::max(0, within.first), hi = std::min(HEIGHT, within.last);
    if (hi - lo < MIN_SHIFTED) return std::nullopt;
    // Only many changed rows can be worth a move (typing changes a few), and
    // only rows of more than one colour: a plain row is the same as any
    // other plain row of its colour, a cleared page no scroll.
    bool changed[HEIGHT] = {};
    int n = 0;
    for (int y = lo; y < hi; ++y) {
        const std::uint8_t* row = frame.px + static_cast<std::size_t>(y) * WIDTH;
        changed[y] = !same_row(frame, y, shown, y) &&
                     std::any_of(row + 1, row + WIDTH, [&](std::uint8_t c) { return c != row[0]; });
        n += changed[y];
    }
    if (n < MIN_SHIFTED) return std::nullopt;
    // Rows by their hashes: the changed rows, and the shown frame's around.
    const int slo = std::max(0, lo - MAX_SHIFT), shi = std::min(HEIGHT, hi + MAX_SHIFT);
    std::uint64_t now[HEIGHT], was[HEIGHT];
    for (int y = lo; y < hi; ++y)
        if (changed[y]) now[y] = row_hash(frame, y);
    for (int y = slo; y < shi; ++y) was[y] = row_hash(shown, y);
    // Rows that appear once only tell where they went (lines of text do; a
    // row of nothing but the page's border is one of many).
    std::vector<std::uint64_t> sorted(was + slo, was + shi);
    std::sort(sorted.begin(), sorted.end());
    bool once[HEIGHT] = {};
    for (int y = slo; y < shi; ++y) {
        auto [a, b] = std::equal_range(sorted.begin(), sorted.end(), was[y]);
        once[y] = b - a == 1;
    }
    // The shift that explains the most changed rows.
    int best = 0, best_count = 0;
    for (int by = -MAX_SHIFT; by <= MAX_SHIFT; ++by) {
        if (by == 0) continue;
        int count = 0;
        for (int y = std::max(lo, slo - by); y < std::min(hi, shi - by); ++y)
            count += changed[y] && once[y + by] && now[y] == was[y + by];
        if (count > best_count) {
            best = by;
            best_count = count;
        }
    }
    if (best_count < MIN_SHIFTED / 2) return std::nullopt;
    // Its run of rows that are the shown rows moved (checked whole) that
    // holds the most changed rows.
    Shift s{Rows{0, 0}, best};
    int gain = 0;
    const int end = std::min(hi, HEIGHT - best);
    for (int y = std::max(lo, -best); y < end;) {
        int run = y, g = 0;
        for (; run < end && same_row(frame, run, shown, run + best); ++run)
            g += changed[run] && once[run + best];
        if (g > gain) {
            gain = g;
            s.rows = Rows{y, run};
        }
        y = run + 1;
    }
    if (gain < MIN_SHIFTED / 2 || s.rows.last - s.rows.first < MIN_SHIFTED) return std::nullopt;
    return s;
}

} // namespace tolu::sdl
