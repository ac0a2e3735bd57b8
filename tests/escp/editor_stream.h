// SPDX-License-Identifier: GPL-3.0-or-later
// A stream shaped like the editor's print job: a screen turned a quarter turn,
// 79 bands of 8 screen columns, each screen row two identical printer columns.
#pragma once

#include <cstdint>
#include <vector>

namespace tolu::escp::testing {

constexpr int BANDS = 79;
constexpr int BAND_ROWS = 409; // 818 printer columns a band

// pins(band, row): the column byte for that screen row of that band.
template <typename Pins> std::vector<unsigned char> editor_stream(Pins pins) {
    std::vector<unsigned char> s = {0x0C, 0x0A, 0x0A, 0x0A, 0x0A, 0x0D, 0x1B, 'A', 8};
    for (int band = 0; band < BANDS; ++band) {
        s.insert(s.end(), {0x09, 0x1B, 'L', (2 * BAND_ROWS) & 0xFF, (2 * BAND_ROWS) >> 8});
        for (int row = 0; row < BAND_ROWS; ++row) {
            auto byte = static_cast<unsigned char>(pins(band, row));
            s.insert(s.end(), {byte, byte});
        }
        s.insert(s.end(), {0x0A, 0x0D});
    }
    return s;
}

} // namespace tolu::escp::testing
