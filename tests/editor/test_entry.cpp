// SPDX-License-Identifier: GPL-3.0-or-later
// Typing at the end of the text: the page layout at the right margin and at
// the bottom of the page, and the cursor image.
//
// Widths of the fixture font: Malayalam glyphs 8 px (pen advance 10), English
// 4 px (advance 6), 'W' 8 and 'M' 16; a space advances 5, a tab 30. A text of
// 20 tabs puts the pen at 605.
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "glyphs/glyphs.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolu;
using tolu::test::Editor;
using tolu::test::lines;
using tolu::test::run_of;
using tolu::test::tabs;

namespace {

struct Margin {
    const char* name;
    std::string text; // laid out first; the pen ends on line 0
    int pen;          // where it ends
    const char* key;  // typed there
    int curx, cury;   // the cursor afterwards
    int glyphx;       // x of the typed glyph's left column, -1 for none
};

// A failing case names itself.
void PrintTo(const Margin& c, std::ostream* os) {
    *os << c.name;
}

const Margin margins[] = {
    // a glyph fits when x + width <= 630, however little room its advance has
    {"MalayalamGlyphEndingAt630Stays", tabs(20) + "\002aa \x02", 622, "a", 632, 36, 622},
    {"MalayalamGlyphEndingAt631Wraps", tabs(20) + "\002aaa\x02", 623, "a", 15, 48, 5},
    {"WideGlyphEndingAt630Stays", tabs(19) + "\002aaaa   ", 614, "M", 632, 36, 614},
    {"WideGlyphEndingAt631Wraps", tabs(19) + "\x02" + run_of(8, ' '), 615, "M", 23, 48, 5},
    {"GlyphAfterTheLastFittingOneWraps", run_of(62), 625, "a", 15, 48, 5},
    // a space or tab that does not fit is carried to the next line whole
    {"SpaceEndingAt630Stays", tabs(20) + "    ", 625, "<Space>", 630, 36, -1},
    {"SpaceAt626Wraps", tabs(20) + "\002a   ", 626, "<Space>", 10, 48, -1},
    {"SpaceAt627Wraps", tabs(20) + "\002aa  ", 627, "<Space>", 10, 48, -1},
    {"TabAt600Stays", tabs(19) + "     ", 600, "<Tab>", 630, 36, -1},
    {"TabAt601Wraps", tabs(19) + "\002a    ", 601, "<Tab>", 35, 48, -1},
    {"GlyphAfterATabEndingAt630Wraps", tabs(19) + "     \t", 630, "a", 15, 48, 5},
    {"SpaceAfterATabEndingAt630Wraps", tabs(19) + "     \t", 630, "<Space>", 10, 48, -1},
    {"TabAfterATabEndingAt630Wraps", tabs(19) + "     \t", 630, "<Tab>", 35, 48, -1},
    {"EnterEndsTheLine", "ab", 25, "<Enter>", 5, 48, -1},
};

class RightMargin : public ::testing::TestWithParam<Margin> {};

} // namespace

TEST_P(RightMargin, PlacesTheTypedByte) {
    const Margin& m = GetParam();
    Editor ed;
    ed.load(m.text);
    ASSERT_EQ(scr.curx, m.pen);
    ASSERT_EQ(scr.cury, 36);
    int lan = scr.lang;
    int before = bufsize;
    int ink36 = ed.ink(36);

    ed.run(m.key);
    EXPECT_EQ(scr.curx, m.curx);
    EXPECT_EQ(scr.cury, m.cury);
    EXPECT_EQ(bufsize, before + 1);
    EXPECT_EQ(bufc, bufsize);
    int line = (m.cury - 36) / 12;
    EXPECT_EQ(lnendno, line);
    EXPECT_EQ(crlnno, line);
    if (line == 1) { // the record of line 0: its last byte and the pen there
        EXPECT_EQ(lnend[0].index, before - 1);
        EXPECT_EQ(lnend[0].scrx, m.pen);
        EXPECT_EQ(lnend[0].lan, lan);
    }
    if (m.glyphx >= 0) { // the outline glyph's top row, in white
        int w = scr.p->hsize;
        EXPECT_EQ(ed.count(m.glyphx, m.cury, m.glyphx + w - 1, m.cury, 15), w);
        EXPECT_EQ(ed.pixel(m.glyphx + w, m.cury), 0);
        EXPECT_EQ(ed.pixel(m.glyphx - 1, m.cury), 0);
        EXPECT_EQ(ed.ink(m.cury), (line ? 0 : ink36) + w);
    } else {
        EXPECT_EQ(ed.ink(36), ink36);
        EXPECT_EQ(ed.ink(48), 0);
    }
    // the cursor's bar under the pen
    for (int x = m.curx; x < m.curx + 5 && x < 638; ++x)
        EXPECT_EQ(ed.pixel(x, m.cury + 10), 14) << x;
}

INSTANTIATE_TEST_SUITE_P(Cases, RightMargin, ::testing::ValuesIn(margins),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Typing, GlyphsAdvanceByWidthPlusTwoInTheCurrentScript) {
    Editor ed;
    ed.run("ab");
    EXPECT_EQ(scr.curx, 25);
    EXPECT_EQ(ed.ink(36), 16);
    ed.run("<F5>aWM");
    EXPECT_EQ(scr.curx, 25 + 6 + 10 + 18);
    EXPECT_EQ(ed.ink(36), 16 + 4 + 8 + 16);
    EXPECT_EQ(ed.pixel(25, 36), 15); // English 'a' at 25..28
    EXPECT_EQ(ed.pixel(29, 36), 0);
    EXPECT_EQ(ed.pixel(46, 36), 15); // 'M' at 41..56
    EXPECT_EQ(ed.pixel(56, 36), 15);
    EXPECT_EQ(Editor::text(), "ab\002aWM");
}

TEST(Typing, LineEndRecordsFollowTheLines) {
    Editor ed;
    ed.run("ab<Enter>c<Enter><Enter>d");
    EXPECT_EQ(lnendno, 3);
    EXPECT_EQ(crlnno, 3);
    EXPECT_EQ(scr.cury, 72);
    EXPECT_EQ(lnend[0].index, 1);
    EXPECT_EQ(lnend[0].scrx, 25);
    EXPECT_EQ(lnend[1].index, 3);
    EXPECT_EQ(lnend[1].scrx, 15);
    EXPECT_EQ(lnend[2].index, 4);
    EXPECT_EQ(lnend[2].scrx, 5);
    EXPECT_EQ(ed.ink(72), 8);
}

namespace {

struct Bottom {
    const char* name;
    std::string line34; // the last line of a page whose lines 0..33 are lines(34)
    const char* key;
    int curx;      // the cursor on line 34 afterwards
    int glyphs34;  // ink of line 34 afterwards
    int scrx33;    // where line 33 (the old line 34) ends
    int lan33 = 1; // and its script
};

// A failing case names itself.
void PrintTo(const Bottom& c, std::ostream* os) {
    *os << c.name;
}

const Bottom bottoms[] = {
    {"Enter", run_of(7), "<Enter>", 5, 0, 75},
    {"GlyphThatDoesNotFit", run_of(62), "a", 15, 8, 625},
    // the scroll lays out the page again; the glyph drawn is still the one typed
    {"WiderGlyphThatDoesNotFit", "\x02" + run_of(104), "W", 15, 8, 629, 0},
    {"SpaceThatDoesNotFit", tabs(20) + "\002a   \x02", "<Space>", 10, 0, 626},
    {"TabThatDoesNotFit", tabs(20), "<Tab>", 35, 0, 605},
};

class LastLine : public ::testing::TestWithParam<Bottom> {};

} // namespace

TEST_P(LastLine, EndingItScrollsThePageByOneLine) {
    const Bottom& b = GetParam();
    Editor ed;
    ed.load(lines(34) + "\r" + b.line34);
    ASSERT_EQ(lnendno, 34);
    ASSERT_EQ(scr.moredn, 0);
    int before = bufsize;
    int ink34 = ed.ink(444);

    ed.run(b.key);
    EXPECT_EQ(scr.startno, 1);
    EXPECT_EQ(scr.start[1], 2); // line 1 of the text; its line break is not shown
    EXPECT_EQ(scr.curx, b.curx);
    EXPECT_EQ(scr.cury, 444);
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(crlnno, 34);
    EXPECT_EQ(bufc, before + 1);
    EXPECT_EQ(lnend[33].index, before - 1);
    EXPECT_EQ(lnend[33].scrx, b.scrx33);
    EXPECT_EQ(lnend[33].lan, b.lan33);
    // page line k shows text line k + 1
    for (int k = 0; k < 33; ++k) EXPECT_EQ(ed.ink(36 + 12 * k), 8 * ((k + 1) % 7 + 1)) << k;
    EXPECT_EQ(ed.ink(432), ink34);
    EXPECT_EQ(ed.ink(444), b.glyphs34);
    EXPECT_EQ(ed.pixel(5, 444), b.glyphs34 ? 15 : 0);
    // nothing below line 34 but the cursor's bar on row 454
    EXPECT_EQ(ed.count(2, 454, 637, 454, 14), 5);
    EXPECT_EQ(ed.count(2, 455, 637, 462, 0), 636 * 8);
}

INSTANTIATE_TEST_SUITE_P(Cases, LastLine, ::testing::ValuesIn(bottoms),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Cursor, ShowingTwiceDrawsItOnceAndHidingRestoresThePicture) {
    Editor ed;
    ed.run("ab");
    scr.ecur();
    auto bare = ed.picture();
    scr.ecur(); // hiding twice erases once
    EXPECT_EQ(ed.picture(), bare);
    scr.cur();
    auto shown = ed.picture();
    EXPECT_NE(shown, bare);
    for (int x = 25; x <= 29; ++x) EXPECT_EQ(ed.pixel(x, 46), 14) << x;
    EXPECT_EQ(ed.count(0, 0, 639, 479, 14) - ed.count(0, 0, 639, 32, 14), 5);
    scr.cur(); // showing twice draws once
    EXPECT_EQ(ed.picture(), shown);
    EXPECT_EQ(scr.curon, 1);
    scr.ecur();
    EXPECT_EQ(ed.picture(), bare);
    EXPECT_EQ(scr.curon, 0);
}

TEST(Cursor, CombinesWithThePixelsUnderneath) {
    Editor ed;
    scr.ecur();
    setfillstyle(SOLID_FILL, 9);
    bar(5, 46, 7, 46);
    scr.cur();
    EXPECT_EQ(ed.pixel(5, 46), 9 ^ 14);
    EXPECT_EQ(ed.pixel(8, 46), 14);
    scr.ecur();
    EXPECT_EQ(ed.pixel(5, 46), 9);
    EXPECT_EQ(ed.pixel(8, 46), 0);
}

TEST(Cursor, EraseallRemovesItAndTheNextShowDrawsIt) {
    Editor ed;
    ed.run("ab");
    scr.eraseall();
    EXPECT_EQ(scr.curon, 0);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 0), 636 * 430);
    EXPECT_EQ(scr.curx, 25); // nothing else changes
    EXPECT_EQ(bufc, 2);
    scr.cur();
    EXPECT_EQ(scr.curon, 1);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 5);
    EXPECT_EQ(ed.pixel(25, 46), 14);
}

TEST(Cursor, MkvrendRecordsTheCursorsLineEnd) {
    Editor ed;
    scr.mkvrend();
    EXPECT_EQ(lnend[0].index, -1);
    EXPECT_EQ(lnend[0].scrx, 5);
    EXPECT_EQ(lnend[0].lan, 1);
    ed.run("ab<Enter><F5>c");
    scr.mkvrend();
    EXPECT_EQ(lnend[1].index, 4);
    EXPECT_EQ(lnend[1].scrx, 11);
    EXPECT_EQ(lnend[1].lan, 0);
    EXPECT_EQ(lnendno, 1);
    EXPECT_EQ(crlnno, 1);
}
