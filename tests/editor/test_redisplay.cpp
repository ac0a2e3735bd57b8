// SPDX-License-Identifier: GPL-3.0-or-later
// Laying the buffer out again: the whole-document redraw, scrprintbuf, and
// the edit inside the text.
//
// Fixture widths: Malayalam glyphs 8 px (advance 10), English 4 px (advance
// 6); a space advances 5, a tab 30; 62 Malayalam glyphs fill a line (to 625).
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tolu;
using tolu::test::Editor;
using tolu::test::lines;
using tolu::test::run_of;
using tolu::test::tabs;

namespace {

// Moves the cursor up to the line that holds buffer position at, then left
// to it.
void moveto(Editor& ed, int at) {
    while (lnendno > 0 && lnend[lnendno - 1].index + 1 >= at) ed.run("<Up>");
    // The loop above stops on the line that holds the position, since a position one past a line's
    // last index still counts as the end of that line. Left covers the rest byte by byte.
    while (bufc > at) {
        int was = bufc;
        // A Left that does not move bufc would keep this loop running for good, so it fails
        // instead. FAIL returns from moveto alone and the calling test goes on, which is why a
        // caller may assert bufc afterwards.
        ed.run("<Left>");
        if (bufc == was) FAIL() << "cannot move left from " << was;
    }
}

// What the page shows after an edit inside the text must be what a fresh
// redraw of the same text shows: no pixel of the old layout may remain.
void expect_fresh_page(Editor& ed) {
    // The state the edit left has to be copied before redraw, which lays out the same globals
    // again. Check the cursor position before calling this helper, because it compares no cursor
    // fields.
    auto page = ed.page();
    int lines = crlnno;
    // Lines are numbered 0 to 34, so a full page uses 35 entries.
    lineend ends[35];
    std::copy(lnend, lnend + 35, ends);
    int more = scr.moredn;
    scr.redraw();
    EXPECT_EQ(ed.page(), page);
    EXPECT_EQ(crlnno, lines);
    EXPECT_EQ(scr.moredn, more);
    // The loop ends before entry crlnno, the last line laid out. That line is covered by the
    // picture and not by its recorded end.
    for (int i = 0; i < lines; ++i) {
        EXPECT_EQ(lnend[i].index, ends[i].index) << "line " << i;
        EXPECT_EQ(lnend[i].scrx, ends[i].scrx) << "line " << i;
        EXPECT_EQ(lnend[i].lan, ends[i].lan) << "line " << i;
    }
}

} // namespace

TEST(Redraw, OfAnEmptyBufferLeavesTheCursorAtTheTopLeft) {
    // Forty lines are more than the 35 a page holds, so the page is scrolled before the empty text
    // is loaded. The checks below then show that redraw resets old state and does not merely find
    // it at zero.
    Editor ed;
    ed.load(lines(40));
    ed.run("<Down><Down>");
    ed.load("");
    EXPECT_EQ(scr.curx, 5);
    EXPECT_EQ(scr.cury, 36);
    EXPECT_EQ(bufc, 0);
    EXPECT_EQ(scr.moredn, 0);
    EXPECT_EQ(scr.startno, 0);
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(crlnno, 0);
    // A line's index is that of its last byte, one less than the position after it, so an empty
    // text gives -1.
    EXPECT_EQ(lnend[0].index, -1);
    EXPECT_EQ(lnend[0].scrx, 5);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 0), 636 * 430 - 5);
}

TEST(Redraw, StartsInMalayalamAndEndsInTheScriptOfTheCursor) {
    Editor ed;
    // F5 leaves the editor in English (0) first, so Malayalam at the start of the layout must come
    // from redraw and not from the script in use before.
    ed.run("<F5>");
    std::strcpy(temp, "junk");
    ed.load("ab\002cd");
    EXPECT_EQ(scr.lang, 0);
    // Two Malayalam glyphs take the pen from 5 to 25, the marker has no width, and two English
    // glyphs add 12, which gives 37.
    EXPECT_EQ(scr.curx, 37);
    EXPECT_EQ(ed.ink(36), 8 + 8 + 4 + 4);
    EXPECT_EQ(temp[0], 0);
    ed.load("ab");
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 10), 6 * 32);
}

// The redraw's margin: the same rule as typing, laid out from the buffer.
TEST(Redraw, AGlyphEndingAt630StaysOnItsLineAndOneEndingAt631Wraps) {
    struct Case {
        const char* name;
        std::string text;
        int curx, cury; // after the last glyph
        int x;          // where it was drawn
    };
    // Twenty tabs bring the pen from 5 to 605. With "aa" and a space it reaches 622, and 622 + 8 =
    // 630 still fits; with "aaa" it reaches 623, and 631 wraps to x 5. The literals are split
    // after \x02 because a hex escape would take the following a as another digit.
    const Case cases[] = {
        // 20 tabs, English "aa" and a space put the pen at 622 or 623; a
        // Malayalam glyph is 8 px wide
        {"EndingAt630",
         tabs(20) + "\x02"
                    "aa \x02"
                    "a",
         632, 36, 622},
        {"EndingAt631",
         tabs(20) + "\x02"
                    "aaa\x02"
                    "a",
         15, 48, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor ed;
        ed.load(c.text);
        EXPECT_EQ(scr.curx, c.curx);
        EXPECT_EQ(scr.cury, c.cury);
        EXPECT_EQ(ed.pixel(c.x, c.cury), 15);
        EXPECT_EQ(ed.pixel(c.x + 7, c.cury), 15);
        EXPECT_EQ(crlnno, (c.cury - 36) / 12);
    }
}

namespace {

struct Full {
    const char* name;
    std::string extra; // after 35 full lines of 62 glyphs
    int moredn;
    int curx;
    int bufc;
};

// A failing case names itself.
void PrintTo(const Full& c, std::ostream* os) {
    *os << c.name;
}

const Full fulls[] = {
    {"EndsExactlyAtTheEndOfLine34", "", 0, 625, 2170},
    {"AGlyphThatStartsLine35", "a", 1, 625, 2170},
    {"ALineBreak", "\r", 1, 625, 2170},
    {"ASpaceThatStillFits", " ", 0, 630, 2171},
    {"AGlyphAfterTheSpace", " a", 1, 630, 2171},
    {"AMarker", "\x02", 0, 625, 2171},
};

class FullPage : public ::testing::TestWithParam<Full> {};

} // namespace

TEST_P(FullPage, RedrawStopsAtTheEndOfLine34) {
    const Full& p = GetParam();
    Editor ed;
    ed.load(run_of(35 * 62) + p.extra);
    EXPECT_EQ(scr.moredn, p.moredn);
    EXPECT_EQ(scr.curx, p.curx);
    EXPECT_EQ(scr.cury, 444);
    EXPECT_EQ(bufc, p.bufc);
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(crlnno, 34);
    EXPECT_EQ(lnend[34].index, p.bufc - 1);
    EXPECT_EQ(lnend[34].scrx, p.curx);
    EXPECT_EQ(lnend[33].index, 34 * 62 - 1);
    EXPECT_EQ(ed.ink(444), 62 * 8);
    EXPECT_EQ(ed.count(2, 455, 637, 462, 0), 636 * 8); // no 36th line
    // The trailing marker switches the script although nothing is drawn after it.
    EXPECT_EQ(scr.lang, p.extra == "\x02" ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, FullPage, ::testing::ValuesIn(fulls),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Scrprintbuf, EmptyRangeLeavesThePenAndRecordsTheLine) {
    Editor ed;
    ed.load("abcdef");
    // The layout records its line end at entry lnendno, so the test chooses the line by setting
    // the counters itself.
    lnendno = 2;
    crlnno = 2;
    // The last position is inclusive, so 5 to 4 is an empty range. The pen and bufc stay at the
    // start, and the line's index is the byte before it.
    scr.scrprintbuf(100, 60, 5, 4, 1);
    EXPECT_EQ(scr.curx, 100);
    EXPECT_EQ(scr.cury, 60);
    EXPECT_EQ(bufc, 5);
    EXPECT_EQ(lnend[2].index, 4);
    EXPECT_EQ(lnend[2].scrx, 100);
    EXPECT_EQ(crlnno, 2);
    EXPECT_EQ(scr.moredn, 1);
    EXPECT_EQ(scr.curon, 1);
}

TEST(Scrprintbuf, StartsOnTheGivenLineInTheGivenScript) {
    Editor ed;
    ed.load("xxxxx\ryy");
    // Loading has already drawn the text; erasing it lets the ink count below measure the new
    // glyphs alone.
    scr.eraseall();
    lnendno = 3;
    crlnno = 3;
    scr.scrprintbuf(50, 72, 0, 4, 0); // five English glyphs from (50, 72)
    EXPECT_EQ(ed.ink(72), 5 * 4);
    EXPECT_EQ(ed.pixel(50, 72), 15);
    EXPECT_EQ(scr.curx, 80);
    EXPECT_EQ(scr.cury, 72);
    EXPECT_EQ(lnendno, 3);
    EXPECT_EQ(lnend[3].index, 4);
    EXPECT_EQ(lnend[3].lan, 0);
    EXPECT_EQ(scr.lang, 0); // the script follows the layout's
    EXPECT_EQ(bufc, 5);
}

TEST(EditInside, InsertingIntoAFullLineReflowsTheLinesBelow) {
    Editor ed;
    ed.load(run_of(124));
    moveto(ed, 10);
    ASSERT_EQ(scr.curx, 105);
    ed.run("a");
    EXPECT_EQ(bufsize, 125);
    EXPECT_EQ(bufc, 11);
    EXPECT_EQ(scr.curx, 115);
    EXPECT_EQ(scr.cury, 36);
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(crlnno, 2);
    EXPECT_EQ(ed.ink(36), 62 * 8);
    EXPECT_EQ(ed.ink(48), 62 * 8);
    EXPECT_EQ(ed.ink(60), 8);
    EXPECT_EQ(lnend[0].index, 61);
    EXPECT_EQ(lnend[1].index, 123);
    EXPECT_EQ(scr.moredn, 0);
    expect_fresh_page(ed);
}

TEST(EditInside, ABytePushedPastLine34IsNoLongerDrawn) {
    Editor ed;
    ed.load(run_of(35 * 62));
    ASSERT_EQ(scr.moredn, 0);
    moveto(ed, 61);
    ed.run("a");
    EXPECT_EQ(bufsize, 35 * 62 + 1);
    EXPECT_EQ(bufc, 62);
    EXPECT_EQ(scr.curx, 625);
    EXPECT_EQ(scr.moredn, 1);
    EXPECT_EQ(crlnno, 34);
    EXPECT_EQ(lnend[34].index, 35 * 62 - 1);
    EXPECT_EQ(ed.ink(444), 62 * 8);
    EXPECT_EQ(ed.count(2, 455, 637, 462, 0), 636 * 8);
    expect_fresh_page(ed);
}

namespace {

struct Change {
    const char* name;
    std::string text;
    int at;           // cursor position on line 0
    const char* keys; // typed there
    std::string after;
    int bufc;
};

// A failing case names itself.
void PrintTo(const Change& c, std::ostream* os) {
    *os << c.name;
}

// a line 0 that ends at 626 and carries a space to line 1, then a second
// paragraph that carries a tab
const std::string carried = tabs(20) + "\002a   " + " bcd\x02\r" + tabs(20) + "\tef";

// In the carried text, "a" and three spaces end at 626, and a fourth space would reach 631, so it
// wraps. Removing a tab takes 30 off and lets it fit again. The inserted tab does the reverse: the
// fourth space moves from 601 to 631. For the English glyph, F5 and W leave a marker on each side,
// with the cursor before the second.
const Change changes[] = {
    {"RemoveATabPullsBackACarriedSpace", carried, 1, "<BS>", carried.substr(1), 0},
    {"RemoveAGlyph", "abc defg\rhij", 2, "<BS>", "ac defg\rhij", 1},
    {"InsertATabPushesASpaceToTheNextLine", tabs(19) + "\002a    x", 3, "<Tab>",
     tabs(3) + "\t" + tabs(16) + "\002a    x", 4},
    {"InsertASpace", "abcd\ref", 2, "<Space>", "ab cd\ref", 3},
    {"EnterSplitsTheLine", "abcd\ref", 2, "<Enter>", "ab\rcd\ref", 3},
    {"InsertAnEnglishGlyph", "abcd", 2, "<F5>W", "ab\x02W\002cd", 4},
    {"BackspaceJoinsLines", "ab\r\rcd", 3, "<BS>", "ab\rcd", 2},
};

class Edit : public ::testing::TestWithParam<Change> {};

} // namespace

TEST_P(Edit, LeavesThePageAsAFreshLayoutShowsIt) {
    const Change& c = GetParam();
    Editor ed;
    ed.load(c.text);
    moveto(ed, c.at);
    // Stops here if moveto fell short, since the keys would otherwise edit another place.
    ASSERT_EQ(bufc, c.at);
    ed.run(c.keys);
    EXPECT_EQ(Editor::text(), c.after);
    EXPECT_EQ(bufc, c.bufc);
    EXPECT_EQ(scr.curon, 1);
    expect_fresh_page(ed);
}

INSTANTIATE_TEST_SUITE_P(Cases, Edit, ::testing::ValuesIn(changes),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(EditInside, EnterSplitsTheLineAndMovesTheRestDown) {
    Editor ed;
    ed.load("abcd\ref");
    moveto(ed, 2);
    ed.run("<Enter>");
    EXPECT_EQ(scr.curx, 5);
    EXPECT_EQ(scr.cury, 48);
    EXPECT_EQ(lnendno, 1);
    EXPECT_EQ(crlnno, 2);
    EXPECT_EQ(ed.ink(36), 16);
    EXPECT_EQ(ed.ink(48), 16);
    EXPECT_EQ(ed.ink(60), 16);
    EXPECT_EQ(ed.pixel(5, 48), 15);
    // The line break at 2 is not counted in the line: its end is the b at 1, with the pen at 25.
    EXPECT_EQ(lnend[0].index, 1);
    EXPECT_EQ(lnend[0].scrx, 25);
    EXPECT_EQ(lnend[1].index, 4);
}

TEST(EditInside, AGlyphThatDoesNotFitOnLine34ScrollsThePage) {
    Editor ed;
    ed.load(lines(34) + "\r" + run_of(65));
    ASSERT_EQ(scr.moredn, 1);
    ASSERT_EQ(scr.curx, 625);
    ASSERT_EQ(scr.cury, 444);
    int at = bufc;
    ed.run("a");
    EXPECT_EQ(scr.startno, 1);
    EXPECT_EQ(scr.start[1], 2);
    EXPECT_EQ(bufc, at + 1);
    EXPECT_EQ(scr.curx, 15);
    EXPECT_EQ(scr.cury, 444);
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(crlnno, 34);
    EXPECT_EQ(scr.moredn, 0);
    EXPECT_EQ(ed.ink(432), 62 * 8);
    EXPECT_EQ(ed.ink(444), 4 * 8); // the new glyph at 5 and the three after it
    EXPECT_EQ(ed.pixel(5, 444), 15);
    EXPECT_EQ(ed.pixel(35, 444), 15);
    EXPECT_EQ(ed.ink(36), 16);
    EXPECT_EQ(lnend[33].index, at - 1);
    EXPECT_EQ(lnend[33].scrx, 625);
}

TEST(EditInside, LeavesTheTextBeforeTheCursorAndTheStatusBarAlone) {
    Editor ed;
    ed.load(lines(60));
    moveto(ed, 30);
    auto before = ed.picture();
    int y = scr.cury;
    ed.run("W");
    auto after = ed.picture();
    for (int py = 0; py < 480; ++py)
        for (int px = 0; px < 640; ++px) {
            // Compared are the rows below the page, those above the cursor's line, and the left 35
            // pixels of that line.
            bool untouched = py > 462 || py < y || (py < y + 10 && px < 5 + 10 * 3);
            if (untouched) {
                // Pictures are stored row by row, 640 pixels each. ASSERT ends the test at the
                // first difference, so one shifted line does not report thousands of pixels.
                ASSERT_EQ(after[static_cast<std::size_t>(py * 640 + px)],
                          before[static_cast<std::size_t>(py * 640 + px)])
                    << "(" << px << ", " << py << ")";
            }
        }
    expect_fresh_page(ed);
}

TEST(EditInside, AKeyThatStoresNothingLeavesEverything) {
    Editor ed;
    ed.load("ab\tcd\ref");
    moveto(ed, 3);
    auto before = ed.picture();
    int x = scr.curx;
    ed.run("<C-b><C-k>");
    EXPECT_EQ(Editor::text(), "ab\tcd\ref");
    EXPECT_EQ(bufc, 3);
    EXPECT_EQ(scr.curx, x);
    EXPECT_EQ(ed.picture(), before);
}

TEST(EditInside, BackspaceAtTheStartOfTheTextRemovesNothing) {
    Editor ed;
    ed.load("ab\rcd");
    moveto(ed, 0);
    auto before = ed.picture();
    ed.run("<BS>");
    EXPECT_EQ(Editor::text(), "ab\rcd");
    EXPECT_EQ(bufc, 0);
    EXPECT_EQ(ed.picture(), before);
}
