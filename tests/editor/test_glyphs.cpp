// SPDX-License-Identifier: GPL-3.0-or-later
// Glyph painting, the glyph lookup, the font and reference files, and the
// cursor image.
#include "check.h"
#include "harness.h"

#include "editor/screen.h"
#include "glyphs/glyphs.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

using namespace tolu;
using tolu::test::Editor;

namespace {

// The spot lies inside the black text area and well away from the cursor at the top left, so no
// other yellow or coloured pixel gets into the counts.
constexpr int X = 300, Y = 200; // where the glyphs under test are painted

// Clears (296, 196)-(324, 214), which is wider than any glyph painted here: the margin on every
// side lets the counts catch ink that strays outside the 16 x 10 block. It leaves the fill style
// at solid black.
void blank() {
    setfillstyle(SOLID_FILL, 0);
    bar(X - 4, Y - 4, X + 24, Y + 14);
}

struct Paint {
    const char* name;
    int hsize;
    unsigned row;             // every row of the glyph
    std::vector<int> columns; // the inked columns
};

// A failing case names itself.
void PrintTo(const Paint& c, std::ostream* os) {
    *os << c.name;
}

// Column j is bit 15 - j of the row. 0x4200 has bits 14 and 9 set, so columns 1 and 6 are inked;
// 0x0001 has only bit 0, which is column 15 and appears at width 16 but not at width 15.
const Paint paints[] = {
    {"Row8001Width16", 16, 0x8001, {0, 15}},
    {"Width0DrawsNothing", 0, 0xFFFF, {}},
    {"FullRowsWidth5FillA5x10Block", 5, 0xFFFF, {0, 1, 2, 3, 4}},
    {"Row8000Width1", 1, 0x8000, {0}},
    {"Row0001Width15", 15, 0x0001, {}},
    {"Row0001Width16", 16, 0x0001, {15}},
    {"BitsAtOrBeyondTheWidthAreNotDrawn", 3, 0xFFFF, {0, 1, 2}},
    {"WidthAbove16PaintsAtMost16Columns",
     20,
     0xFFFF,
     {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    {"Bit15IsTheLeftmostPixel", 8, 0x4200, {1, 6}},
};

class Paint16 : public ::testing::TestWithParam<Paint> {};

} // namespace

TEST_P(Paint16, InksExactlyTheSetBitsWithinTheWidth) {
    const Paint& p = GetParam();
    Editor ed;
    blank();
    letter g{};
    g.hsize = static_cast<std::uint16_t>(p.hsize);
    for (auto& r : g.img) r = static_cast<std::uint16_t>(p.row);
    // paint16 takes no colour argument; it draws in the global col, which has to be set before the
    // call.
    col = 13;
    g.paint16(X, Y);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 20; ++j) {
            bool inked = false;
            for (int c : p.columns) inked = inked || c == j;
            EXPECT_EQ(ed.pixel(X + j, Y + i), inked ? 13 : 0) << "row " << i << " column " << j;
        }
    // The loop above looks only right and down from (X, Y). This count covers the margin too, so
    // ink to the left or above fails here: two inked columns must give exactly 20 pixels.
    EXPECT_EQ(ed.count(X - 4, Y - 4, X + 24, Y + 14, 13), 10 * static_cast<int>(p.columns.size()));
    EXPECT_EQ(col, 13); // the painter never changes the colour
}

INSTANTIATE_TEST_SUITE_P(Cases, Paint16, ::testing::ValuesIn(paints),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Paint16, RowsGoTopToBottom) {
    Editor ed;
    blank();
    letter g{};
    g.hsize = 10;
    // One bit per row, moving right by one: row 0 inks column 0 and row 9 column 9. A painter that
    // went bottom to top would mirror the diagonal.
    for (int i = 0; i < 10; ++i) g.img[i] = static_cast<std::uint16_t>(0x8000u >> i);
    col = 11;
    g.paint16(X, Y);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ed.pixel(X + i, Y + i), 11) << i;
    EXPECT_EQ(ed.count(X - 4, Y - 4, X + 24, Y + 14, 11), 10);
}

TEST(Paint16, PaintingAgainInTheBackgroundRestoresIt) {
    Editor ed;
    blank();
    auto before = ed.picture();
    letter g{};
    g.hsize = 12;
    // Three row patterns in turn, 0xA5A5, 0x52D2 and 0x2969; the width of 12 cuts off the low four
    // bits of each.
    for (int i = 0; i < 10; ++i) g.img[i] = static_cast<std::uint16_t>(0xA5A5u >> (i % 3));
    col = 14;
    g.paint16(X, Y);
    EXPECT_NE(ed.picture(), before);
    // Painting in 0 restores the picture only because blank() made the background black; paint16
    // does not save what it covers.
    col = 0;
    g.paint16(X, Y);
    EXPECT_EQ(ed.picture(), before);
}

TEST(Paint16, ClearBitsLeaveThePixelsUnderneath) {
    Editor ed;
    setfillstyle(SOLID_FILL, 9);
    bar(X, Y, X + 15, Y + 9);
    letter g{};
    g.hsize = 16;
    // Columns 0-3 and 12-15 are set and 4-11 clear, so the 160 pixels split into 80 painted and 80
    // left in colour 9.
    for (auto& r : g.img) r = 0xF00F;
    col = 12;
    g.paint16(X, Y);
    EXPECT_EQ(ed.count(X, Y, X + 15, Y + 9, 12), 80);
    EXPECT_EQ(ed.count(X, Y, X + 15, Y + 9, 9), 80);
    EXPECT_EQ(ed.pixel(X + 4, Y + 5), 9);
}

namespace {

// Writes the low byte first whatever the byte order of the machine: 0x1234 goes out as 0x34, 0x12.
void put16(std::ostream& out, unsigned v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>((v >> 8) & 0xFF));
}

// A reference file: records of {e, m}, in order of character code from 33.
void write_ref(const std::vector<std::pair<unsigned, unsigned>>& records) {
    // Replaces the file in the current folder. The stream closes when the function returns, so
    // loadref() can read the complete file straight afterwards.
    std::ofstream ref("qzxmal1.ref", std::ios::binary);
    for (auto [e, m] : records) {
        put16(ref, e);
        put16(ref, m);
    }
}

} // namespace

// A record's index is the character code less 33: '!' is 0, '%' is 4 and '~' is 93. Glyph numbers
// 0 to 158 are accepted, so 158 is kept while 159 falls back to glyph 10. Any script number other
// than 0 selects m, and codes outside 33 to 126 also fall back.
TEST(Lookup, ReferenceValuesOutsideTheStoreDrawTheFallbackGlyph) {
    Editor ed;
    std::vector<std::pair<unsigned, unsigned>> records(100, {65, 66});
    records[0] = {201, 158};       // '!'
    records[1] = {300, 0};         // '"'
    records[2] = {159, 200};       // '#'
    records[3] = {0x8000, 0xFFFF}; // '$'
    records[93] = {33, 40};        // '~', the last one read
    records[94] = {1, 1};          // beyond the table: never read
    write_ref(records);
    loadref();
    struct {
        int code, lan, glyph;
    } cases[] = {
        {'!', 0, 10}, {'!', 1, 158}, {'"', 0, 10}, {'"', 1, 0},  {'#', 0, 10}, {'#', 1, 10},
        {'$', 0, 10}, {'$', 1, 10},  {'~', 0, 33}, {'~', 1, 40}, {'%', 0, 65}, {'%', 1, 66},
        {'%', 7, 66}, {32, 1, 10},   {127, 0, 10}, {0, 1, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyphno(c.code, c.lan), c.glyph) << c.code << " in " << c.lan;
    EXPECT_EQ(ref[93].e, 33);
    EXPECT_EQ(ref[93].m, 40);

    // drawn: glyph 10 is 5 px wide, glyphs 0 and 158 6 px
    scr.ecur();
    // The returned x is the start plus the glyph width plus 2: 100 + 5 + 2 = 107 for the fallback
    // glyph, 108 for a 6 px one.
    EXPECT_EQ(scr.scrprint(100, 100, "!", 0, 15, 1), 107);
    EXPECT_EQ(scr.scrprint(100, 112, "!", 1, 15, 1), 108);
    EXPECT_EQ(scr.scrprint(100, 124, "\"", 1, 15, 1), 108);
    EXPECT_EQ(scr.scrprint(100, 136, "$", 1, 15, 1), 107);
    EXPECT_EQ(ed.ink(100), 5);
    EXPECT_EQ(ed.ink(112), 6);
}

TEST(FontFile, LoadsLittleEndianRecordsAndIgnoresTheBytesAfter159) {
    Editor ed;
    {
        std::ofstream fnt("qzxmal1.fnt", std::ios::binary);
        for (unsigned n = 0; n < 159; ++n) {
            put16(fnt, n % 17);
            // The two bytes of a value mostly differ, so swapped bytes would show. The mask is
            // needed because the sum outgrows 16 bits: glyph 158, row 9 gives 77497, stored as
            // 11961.
            for (unsigned i = 0; i < 10; ++i) put16(fnt, (n * 257u + i * 4099u) & 0xFFFFu);
        }
        // 159 records of 22 bytes, a width and ten rows, make 3498 bytes; the rest is filler that
        // must not reach the store.
        for (int i = 0; i < 4000 - 3498; ++i) fnt.put('\x5A');
    }
    ASSERT_EQ(std::filesystem::file_size("qzxmal1.fnt"), 4000u);
    loadfnt16();
    for (unsigned n = 0; n < 159; ++n) {
        EXPECT_EQ(strt[n].hsize, n % 17) << n;
        for (unsigned i = 0; i < 10; ++i)
            EXPECT_EQ(strt[n].img[i], (n * 257u + i * 4099u) & 0xFFFFu) << n << " row " << i;
    }
}

// Painting goes no further than 16 columns, and neither does the layout: a
// damaged font with a glyph 626 pixels wide lays out as it is painted, and a
// line of it wraps like any other.
TEST(FontFile, GlyphsWiderThan16LayOutAs16) {
    Editor ed([](const std::filesystem::path& dir) {
        tolu::test::FixtureFont::write(dir);
        // Opening for both input and output keeps the existing contents; output alone would empty
        // the file.
        std::fstream fnt(dir / "qzxmal1.fnt", std::ios::binary | std::ios::in | std::ios::out);
        // The offset is the start of the record, where the width is stored, so the glyph's rows
        // stay as they were.
        fnt.seekp(22 * tolu::test::FixtureFont::malayalam_glyph('a'));
        put16(fnt, 626);
    });
    EXPECT_EQ(glyph('a', 1)->hsize, 16);
    tolu::test::Session s(ed);
    // Each glyph advances 16 + 2 = 18 px, so 34 end at 5 + 612 = 617 and a 35th would pass the
    // margin at 630. The 1440 glyphs fill 42 lines and part of a 43rd; a page shows 35, hence the
    // scroll by 8.
    for (int i = 0; i < 36 * 40; ++i) ASSERT_EQ(s.press("a"), "") << i;
    EXPECT_EQ(scr.startno, 8); // 34 glyphs a line: 43 lines, the page scrolled by 8
}

TEST(FontFile, ShortFileKeepsThePartialRecordAndLeavesTheRestBlank) {
    Editor ed;
    {
        std::ofstream fnt("qzxmal1.fnt", std::ios::binary);
        for (unsigned n = 0; n < 100; ++n) {
            put16(fnt, 7);
            for (int i = 0; i < 10; ++i) put16(fnt, 0x1234);
        }
        put16(fnt, 9); // glyph 100: its width and three rows
        put16(fnt, 0x8001);
        put16(fnt, 0x00FF);
        put16(fnt, 0xFF00);
    }
    // Filling the store with a non-zero byte first proves that the zeros checked below are written
    // by loadfnt16() and not left over.
    std::memset(static_cast<void*>(strt), 0xCD, sizeof(letter) * NGLYPHS);
    loadfnt16();
    EXPECT_EQ(strt[99].hsize, 7);
    EXPECT_EQ(strt[99].img[9], 0x1234);
    EXPECT_EQ(strt[100].hsize, 9);
    EXPECT_EQ(strt[100].img[0], 0x8001);
    EXPECT_EQ(strt[100].img[1], 0x00FF);
    EXPECT_EQ(strt[100].img[2], 0xFF00);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(strt[100].img[i], 0) << i;
    for (int n = 101; n < NGLYPHS; ++n) {
        EXPECT_EQ(strt[n].hsize, 0) << n;
        for (int i = 0; i < 10; ++i) EXPECT_EQ(strt[n].img[i], 0) << n;
    }
}

TEST(CursorImage, IsTheTopLeft10x10OfGlyph116InYellow) {
    Editor ed;
    for (int i = 0; i < 10; ++i) strt[CURSOR].img[i] = static_cast<std::uint16_t>(0x8000u >> i);
    strt[CURSOR].hsize = 10;
    // Drops the image made at start-up, so that the one tested below can only come from ldcur()
    // reading the glyph just changed.
    std::free(icur);
    icur = nullptr;
    cleardevice();
    ldcur();
    EXPECT_EQ(col, 14);
    EXPECT_EQ(ed.count(0, 0, 639, 479, 0), 640 * 480); // the block is black again
    // XOR with black gives the image's own colour, and a second XOR at the same place gives 14 ^
    // 14 = 0, which is how the cursor is removed without saving the background.
    putimage(X, Y, icur, XOR_PUT);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ed.pixel(X + i, Y + i), 14) << i;
    EXPECT_EQ(ed.count(X - 4, Y - 4, X + 24, Y + 14, 14), 10);
    putimage(X, Y, icur, XOR_PUT);
    EXPECT_EQ(ed.count(0, 0, 639, 479, 0), 640 * 480);
}
