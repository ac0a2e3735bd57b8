// SPDX-License-Identifier: GPL-3.0-or-later
// String output (scrprint) and the one-line input (scrgetstr).
//
// Fixture widths: English glyphs 4 px (advance 6), 'W' 8, 'M' 16; Malayalam
// glyphs 8 px (advance 10); glyph 10, the fallback, 5 px.
#include "harness.h"

#include "editor/screen.h"
#include "glyphs/glyphs.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tolu;
using tolu::test::Editor;

namespace {

struct Print {
    const char* name;
    std::string text;
    int x, y, lan, edit;
    int result;
    int ink;    // colour-2 pixels on the screen afterwards
    int firstx; // where the first glyph's top-left pixel is, -1 for none
    int firsty;
};

// A failing case names itself.
void PrintTo(const Print& c, std::ostream* os) {
    *os << c.name;
}

// outline glyphs: 2w + 16 ink pixels each
constexpr int E = 2 * 4 + 16, MAL = 2 * 8 + 16;

const Print prints[] = {
    {"Empty", "", 100, 100, 0, 1, 100, 0, -1, 0},
    {"TabsThenHelp", "\t\t\tHELP ", 200, 100, 0, 1, 290 + 4 * 6 + 5, 4 * E, 290, 100},
    {"MalayalamLabelFromEnglish", "\002ahulxA", 550, 467, 0, 0, 550 + 60, 6 * MAL, 550, 467},
    {"MarkersSwitchOneGlyph", "E/\002a\x02 F5", 100, 100, 0, 1, 139, 4 * E + MAL, 100, 100},
    {"MalayalamScriptArgument", "ab", 100, 100, 1, 1, 120, 2 * MAL, 100, 100},
    {"LineFeedDrawsNothing", "a\nb", 100, 100, 0, 1, 112, 2 * E, 100, 100},
    {"OtherControlAndHighBytesDrawNothing", "\x01\x07\x1f\x80\xff", 100, 100, 0, 1, 100, 0, -1, 0},
    {"Code127DrawsTheFallbackGlyph", "\x7f", 100, 100, 0, 1, 107, 2 * 5 + 16, 100, 100},
    {"Glyph8pxAt622StaysOnTheLine", "a", 622, 100, 1, 1, 632, MAL, 622, 100},
    {"Glyph8pxAt623Wraps", "a", 623, 100, 1, 1, 15, MAL, 5, 112},
    {"SpacesAndTabsDoNotWrap", "\t a", 600, 100, 0, 1, 11, E, 5, 112},
    {"LineBreakGoesToTheLeftMargin", "a\rb", 300, 100, 0, 1, 11, 2 * E, 300, 100},
    {"EditOffDrawsBelowTheTextArea", "a", 100, 445, 0, 0, 106, E, 100, 445},
    {"EditOnStartBelow444DrawsNothing", "a", 100, 445, 0, 1, 0, 0, -1, 0},
    {"EditOnStartAt444Draws", "a", 100, 444, 0, 1, 106, E, 100, 444},
    {"LineBreakBelow444Stops", "a\rb", 100, 440, 0, 1, 0, E, 100, 440},
    {"WrapBelow444Stops", "aa", 623, 440, 1, 1, 0, 0, -1, 0},
    {"LineBreakBelow444StopsAlsoWithEditOff", "a\rb", 100, 440, 0, 0, 0, E, 100, 440},
};

class Scrprint : public ::testing::TestWithParam<Print> {};

} // namespace

TEST_P(Scrprint, DrawsTheStringAndReturnsThePen) {
    const Print& p = GetParam();
    Editor ed;
    scr.eraseall();
    setfillstyle(SOLID_FILL, 0);
    bar(0, 0, 639, 479);
    col = 7;
    int r = scr.scrprint(p.x, p.y, p.text.c_str(), p.lan, 2, p.edit);
    EXPECT_EQ(r, p.result);
    EXPECT_EQ(ed.count(0, 0, 639, 479, 2), p.ink);
    if (p.firstx >= 0) {
        EXPECT_EQ(ed.pixel(p.firstx, p.firsty), 2);
        EXPECT_EQ(ed.pixel(p.firstx - 1, p.firsty), 0);
    }
    // col goes back to the text colour, unless nothing was started
    EXPECT_EQ(col, p.edit && p.y > 444 ? 7 : 15);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scrprint, ::testing::ValuesIn(prints),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Scrprint, ColourZeroErasesWithTheBackground) {
    Editor ed;
    scr.ecur();
    auto before = ed.picture();
    scr.scrprint(100, 100, "HELP me", 0, 14, 1);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 6 * E);
    scr.scrprint(100, 100, "HELP me", 0, 0, 1);
    EXPECT_EQ(ed.picture(), before);
}

TEST(Scrprint, GlyphsAreTransparent) {
    Editor ed;
    scr.ecur();
    setfillstyle(SOLID_FILL, 9);
    bar(100, 100, 130, 109);
    scr.scrprint(100, 100, "ab", 1, 12, 1);
    // the outline's inside keeps the colour underneath
    EXPECT_EQ(ed.pixel(100, 101), 12);
    EXPECT_EQ(ed.pixel(101, 101), 9);
    EXPECT_EQ(ed.pixel(108, 101), 9);
    EXPECT_EQ(ed.count(100, 100, 130, 109, 12), 2 * MAL);
}

TEST(Scrprint, HidesTheCursorAndLeavesItHidden) {
    Editor ed;
    ASSERT_EQ(scr.curon, 1);
    scr.scrprint(300, 300, "x", 0, 15, 1);
    EXPECT_EQ(scr.curon, 0);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 0);
    scr.cur();
    scr.scrprint(300, 445, "x", 0, 15, 1); // nothing drawn, but hidden all the same
    EXPECT_EQ(scr.curon, 0);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 0);
}

namespace {

struct Input {
    const char* name;
    const char* keys;
    int size;
    std::string stored; // up to and including the terminator
    int result;
    int ink; // colour-13 pixels left on the screen
};

// A failing case names itself.
void PrintTo(const Input& c, std::ostream* os) {
    *os << c.name;
}

const Input inputs[] = {
    {"EnterFirstStoresAnEmptyString", "<Enter>", 14, std::string("\0", 1), 200, 0},
    {"BackspaceFirstChangesNothing", "<BS><Enter>", 14, std::string("\0", 1), 200, 0},
    {"BackspaceErasesTheLastGlyph", "AB<BS><Enter>", 14, std::string("A\0", 2), 206, E},
    {"BackspaceAfterATab", "<Tab><BS>a<Enter>", 14, std::string("a\0", 2), 206, E},
    {"BackspaceAfterASpace", "a <BS>b<Enter>", 14, std::string("ab\0", 3), 212, 2 * E},
    // the box takes only what it shows: a control code is no part of a name
    {"AControlCodeIsNotTaken", "a<C-b><BS>b<Enter>", 14, std::string("b\0", 2), 206, E},
    {"SpaceAndTab", "a <Tab>b<Enter>", 14, std::string("a \tb\0", 5), 247, 2 * E},
    // a key without a character is two console bytes, and neither is typed:
    // the box must show the name that is taken
    {"KeyWithoutACharacterIsIgnored", "<F1><Enter>", 14, std::string("\0", 1), 200, 0},
    {"ArrowIsIgnored", "x<Left>y<Enter>", 14, std::string("xy\0", 3), 212, 2 * E},
    {"AMarkerIsNotTaken", "<C-b>W<Enter>", 14, std::string("W\0", 2), 210, 2 * 8 + 16},
    {"FullBufferIgnoresFurtherKeys", "abcde<Enter>", 3, std::string("abc\0", 4), 218, 3 * E},
    {"FullBufferStillTakesBackspace", "abcd<BS>x<Enter>", 3, std::string("abx\0", 4), 218, 3 * E},
};

class Scrgetstr : public ::testing::TestWithParam<Input> {};

} // namespace

TEST_P(Scrgetstr, StoresAndEchoesTheKeys) {
    const Input& in = GetParam();
    Editor ed;
    ed.run("ab");
    scr.ecur();
    ed.host.type(in.keys);
    char buf[20];
    std::memset(buf, 'q', sizeof buf);
    int r = scr.scrgetstr(200, 100, buf, 0, 13, in.size);
    EXPECT_EQ(r, in.result);
    EXPECT_EQ(std::string(buf, in.stored.size()), in.stored);
    EXPECT_EQ(ed.count(0, 0, 639, 479, 13), in.ink);
    // the pen is given back to the page, the cursor stays hidden
    EXPECT_EQ(scr.curx, 25);
    EXPECT_EQ(scr.cury, 36);
    EXPECT_EQ(scr.curon, 0);
    EXPECT_EQ(ed.count(0, 0, 639, 479, 14) - ed.count(0, 0, 639, 32, 14), 0);
    EXPECT_TRUE(ed.host.keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Scrgetstr, ::testing::ValuesIn(inputs),
                         [](const auto& c) { return std::string(c.param.name); });

// Every character code the box does not show is no part of a name: the
// control codes (Ctrl+Backspace gives DEL, 127) and the bytes above 126.
TEST(Scrgetstr, NoCodeItDoesNotShowIsTaken) {
    std::vector<int> codes;
    for (int c = 1; c < 256; ++c)
        if ((c < 32 && c != 8 && c != 9 && c != 13 && c != 27) || c >= 127) codes.push_back(c);
    for (int code : codes) {
        SCOPED_TRACE(code);
        Editor ed;
        ed.host.keys.push_back({static_cast<std::uint8_t>(code), 0x0E});
        ed.host.type("b<Enter>");
        char buf[8];
        std::memset(buf, 'q', sizeof buf);
        EXPECT_EQ(scr.scrgetstr(200, 100, buf, 0, 13, 7), 206);
        EXPECT_EQ(std::string(buf, 2), std::string("b\0", 2));
        EXPECT_EQ(ed.count(0, 0, 639, 479, 13), E);
    }
}

TEST(Scrgetstr, EscReturnsZeroAndLeavesTheBytesUnterminated) {
    Editor ed;
    ed.run("ab");
    ed.host.type("xy<Esc>");
    char buf[8];
    std::memset(buf, 'q', sizeof buf);
    EXPECT_EQ(scr.scrgetstr(200, 100, buf, 0, 0, 7), 0);
    EXPECT_EQ(std::string(buf, 4), std::string("xy\x1bq"));
    EXPECT_EQ(scr.curx, 212); // the pen stays where the input left it
    EXPECT_EQ(scr.cury, 100);
    EXPECT_EQ(ed.count(200, 100, 220, 100, 15), 2 * 4); // colour 0 echoes in the text colour
}

TEST(Scrgetstr, ShowsTheCursorAtThePenWhileWaiting) {
    Editor ed;
    ed.host.type("W");
    char buf[8];
    EXPECT_THROW(scr.scrgetstr(300, 200, buf, 1, 15, 7), tolu::test::OutOfKeys);
    EXPECT_EQ(scr.curon, 1);
    EXPECT_EQ(scr.curx, 310);
    for (int x = 310; x <= 314; ++x) EXPECT_EQ(ed.pixel(x, 210), 14) << x;
    EXPECT_EQ(ed.count(300, 200, 307, 200, 15), 8); // a Malayalam glyph
}

TEST(Scrgetstr, WrapsAtTheRightMargin) {
    Editor ed;
    ed.host.type("abc<Enter>");
    char buf[8];
    // 8 px glyphs from 612: the second ends at 630 and stays, the third wraps
    EXPECT_EQ(scr.scrgetstr(612, 100, buf, 1, 15, 7), 15);
    EXPECT_EQ(ed.count(612, 100, 637, 100, 15), 16);
    EXPECT_EQ(ed.pixel(629, 100), 15);
    EXPECT_EQ(ed.count(2, 112, 637, 112, 15), 8);
    EXPECT_EQ(ed.pixel(5, 112), 15);
    EXPECT_EQ(std::string(buf), "abc");
}
