// SPDX-License-Identifier: GPL-3.0-or-later
// Bit images: columns of pins at the density of their mode, the editor's
// cancels found inside them, and the dots on the sheets.
#include "printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tolu::escp::detail {

namespace {

// Column widths of the 8-dot bit-image densities, by ESC * mode: 60, 120, 120,
// 240, 80, 72, 90 and 144 per inch. Modes 2 and 3 cannot fire a pin in two
// neighbouring columns.
constexpr int MODE_STEP[MODES] = {
    X_PER_INCH / 60, X_PER_INCH / 120, X_PER_INCH / 120, X_PER_INCH / 240,
    X_PER_INCH / 80, X_PER_INCH / 72,  X_PER_INCH / 90,  X_PER_INCH / 144,
};
bool no_neighbours(int mode) {
    return mode == 2 || mode == 3;
}

} // namespace

// nL nH and then n columns of `bytes` each, at the density of `mode` (-1:
// a mode not drawn, whose columns are passed over). A stream that ends
// inside the columns prints those that came.
void Printer::graphics(std::string_view what, int mode, int bytes) {
    if (!take(2, what)) return;
    std::size_t columns = static_cast<std::size_t>(word());
    const auto width = static_cast<std::size_t>(bytes);
    std::size_t size = columns * width;
    std::size_t left = in_.has(pos_, size) ? size : in_.available(pos_);
    std::size_t whole = std::min(columns, left / width);
    const unsigned char* data = in_.at(pos_);
    const unsigned char* const start = data;
    const std::size_t first = pos_;
    pos_ += std::min(size, left);
    if (mode < 0 || bytes == 3) {
        ++out_.skipped.graphics;
    } else {
        if (columns > 0) mark();
        if (bytes == 1)
            fire_columns<1>(data, whole, mode);
        else
            fire_columns<2>(data, whole, mode);
    }
    // last: it may read on, and the columns' bytes are gone then
    if (bytes == 1) find_cut(what, start, std::min(size, left), size, first);
    if (size > left && in_.over_limit()) {
        too_long();
    } else if (size > left) {
        char message[160];
        std::snprintf(message, sizeof message,
                      "truncated %.*s: %zu column bytes announced, only %zu follow",
                      static_cast<int>(what.size()), what.data(), size, left);
        fail(message);
    }
}

// The columns of a bit image, `width` bytes each: the 8 pins of the first
// byte, the ninth of bit 7 of the second.
template <std::size_t width>
void Printer::fire_columns(const unsigned char* data, std::size_t columns, int mode) {
    const int step = MODE_STEP[mode];
    std::array<std::size_t, 9> last{}; // the column after the last one each pin fired in
    for (std::size_t i = 0; i < columns; ++i, data += width) {
        for (int pin = 0; pin < 9; ++pin) {
            bool on = pin < 8 ? (data[0] & (0x80 >> pin)) != 0
                              : width == 2 && (data[width - 1] & 0x80) != 0;
            if (!on) continue;
            auto p = static_cast<std::size_t>(pin);
            if (no_neighbours(mode) && last[p] == i && i > 0) continue;
            fire(x_, y_ + pin * PIN_PITCH);
            last[p] = i + 1;
        }
        x_ = std::min(x_ + step, printable_);
    }
}

// The editor's cancel inside a band: the byte 7Fh where a pair of
// identical columns would begin. Since cancels are finished, blank
// columns follow it to the command's end, and then the next job's form
// feed or the end of the stream; in printer files from before, the next
// job (FF LF LF LF LF CR ESC A 8) came at once and was read as columns.
void Printer::find_cut(std::string_view what, const unsigned char* data, std::size_t n,
                       std::size_t size, std::size_t first) {
    static constexpr unsigned char JOB[] = {0x0C, 0x0A, 0x0A, 0x0A, 0x0A, 0x0D, 0x1B, 'A', 8};
    char message[200];
    const auto* cancel = static_cast<const unsigned char*>(std::memchr(data, 0x7F, n));
    while (cancel) {
        std::size_t at = static_cast<std::size_t>(cancel - data);
        if (at % 2 == 0 && n == size && at + 1 < n &&
            std::all_of(cancel + 1, data + n, [](unsigned char c) { return c == 0; })) {
            std::snprintf(message, sizeof message,
                          "%.*s cut after %zu of its %zu column bytes, the rest blank",
                          static_cast<int>(what.size()), what.data(), at, size);
            // (reading on takes the columns' bytes away: nothing of them after this)
            if (!in_.has(first + n, 1) || *in_.at(first + n) == 0x0C)
                out_.cuts.push_back({first + at, message});
            return;
        }
        if (at % 2 == 0 && n - at - 1 >= sizeof JOB &&
            std::memcmp(cancel + 1, JOB, sizeof JOB) == 0) {
            std::snprintf(message, sizeof message,
                          "%.*s cut after %zu of its %zu column bytes; the next job, from "
                          "byte %zu, was read as the rest of them and prints wrong (a "
                          "printer file from before cancels were finished)",
                          static_cast<int>(what.size()), what.data(), at, size, first + at + 1);
            out_.cuts.push_back({first + at, message});
            return;
        }
        cancel = static_cast<const unsigned char*>(std::memchr(cancel + 1, 0x7F, n - at - 1));
    }
}

void Printer::place_ahead(Dot d) {
    int y = d.y - page_.height;
    for (std::size_t k = 0;; ++k) {
        if (k == ahead_.size()) ahead_.push_back(blank());
        if (y < ahead_[k].height) {
            ahead_[k].dots.insert({d.x, y});
            return;
        }
        y -= ahead_[k].height;
    }
}

} // namespace tolu::escp::detail
