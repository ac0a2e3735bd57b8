// SPDX-License-Identifier: GPL-3.0-or-later
// The printer's draft characters: a font of its own on the 9-pin grid. A glyph
// is 9 rows (one per pin, the top pin first) of 12 columns 1/120 inch apart,
// a character cell at 10 per inch; no row has dots in two neighbouring
// columns, which the pins could not fire at draft speed.
#pragma once

#include <array>
#include <cstdint>

namespace tolu::escp::draft {

constexpr int ROWS = 9;
constexpr int COLUMNS = 12;

struct Glyph {
    std::array<std::uint16_t, ROWS> rows{}; // bit 11 - c is column c
    bool dot(int row, int column) const { return (rows[row] >> (COLUMNS - 1 - column)) & 1; }
};

// Which glyphs bytes 80h..FFh print: the italic table (A0h..FEh are the
// italic characters of 20h..7Eh) or the PC graphics table of code page 437.
enum class Table { italic, pc437 };

// The glyph byte `code` prints, 20h..7Eh and the upper half of the PC table;
// nullptr when the printer has none for it (control codes, or characters not
// drawn here).
const Glyph* glyph(unsigned char code);

} // namespace tolu::escp::draft
