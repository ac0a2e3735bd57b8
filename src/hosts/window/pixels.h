// SPDX-License-Identifier: GPL-3.0-or-later
// The picture as 32-bit pixels: where it goes in a window, which of its rows
// changed since the last look, and the conversion of rows through the
// palette, scaled by a whole number.
#pragma once

#include "machine/host.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tolu::sdl {

// One 32-bit pixel value per colour index, in the pixel format of the
// image drawn into.
using Palette = std::array<std::uint32_t, 16>;

// The palette as 0xFFRRGGBB (ARGB8888).
const Palette& argb_palette();

// Where the picture goes in a window of w x h pixels: the largest whole
// number scale at which it fits (1 at least), centred. The same rule as the
// SDL renderer's logical size with whole-number scaling.
struct Placement {
    int scale = 1;
    int x = 0, y = 0; // the picture's top left in the window
};
Placement place(int w, int h);

// A 32-bit image to draw into: w x h pixels, rows pitch bytes apart.
struct Image {
    void* px = nullptr;
    std::size_t pitch = 0;
    int w = 0, h = 0;
};

// Draws the frame's rows [y0, y1), columns [x0, x1), into out at the
// placement, each pixel as a scale x scale block of its palette value.
// Whatever falls outside out is left out.
void put_rows(const host::Frame& frame, int y0, int y1, const Palette& palette, Image out,
              Placement at, int x0 = 0, int x1 = host::WIDTH);

// The whole frame as ARGB8888, rows pitch bytes apart.
void to_argb(const host::Frame& frame, void* out, std::size_t pitch);

// A run of rows [first, last).
struct Rows {
    int first = 0, last = 0;
    bool operator==(const Rows&) const = default;
};

// Columns [left, right).
struct Cols {
    int left = 0, right = host::WIDTH;
    bool operator==(const Cols&) const = default;
};

// The rows in which frame differs from shown, as runs in order; shown
// becomes equal to frame. Only the rows of within are looked at: the others
// are known to be the same. With cols, for each run the columns in which
// its rows differ.
void take_changes(const host::Frame& frame, host::Frame& shown, std::vector<Rows>& runs,
                  Rows within = Rows{0, host::HEIGHT}, std::vector<Cols>* cols = nullptr);

// A scroll: the frame's rows [rows.first, rows.last) are the shown frame's
// rows `by` below them (by > 0: the picture moved up; by < 0: down).
struct Shift {
    Rows rows;
    int by = 0;
    bool operator==(const Shift&) const = default;
};

// The largest such run of rows within `within`, moved by at most MAX_SHIFT
// rows, when it is at least MIN_SHIFTED rows tall and some of its rows
// changed; none otherwise. For putting a scrolled picture on the screen as
// a move of what is there already and the few rows that are new.
constexpr int MAX_SHIFT = 48, MIN_SHIFTED = 48;
std::optional<Shift> find_shift(const host::Frame& frame, const host::Frame& shown, Rows within);

} // namespace tolu::sdl
