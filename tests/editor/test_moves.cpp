// SPDX-License-Identifier: GPL-3.0-or-later
// Cursor movement, one-line scrolling and Backspace.
//
// Fixture widths: Malayalam glyphs 8 px (advance 10), English 4 px (advance
// 6); a space advances 5, a tab 30; 20 tabs put the pen at 605.
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"

#include <gtest/gtest.h>

#include <string>

using namespace tolu;
using tolu::test::Editor;
using tolu::test::lines;
using tolu::test::run_of;
using tolu::test::tabs;

namespace {

struct Pos {
    int curx, cury, bufc;
};

Pos pos() {
    return {scr.curx, scr.cury, bufc};
}

bool operator==(const Pos& a, const Pos& b) {
    return a.curx == b.curx && a.cury == b.cury && a.bufc == b.bufc;
}

std::ostream& operator<<(std::ostream& os, const Pos& p) {
    return os << "(" << p.curx << ", " << p.cury << ") bufc " << p.bufc;
}

} // namespace

TEST(Left, StopsAtTheStartOfALineAfterABreak) {
    Editor ed;
    lnend[1] = {99, 99, 0};
    ed.run("ab<Enter>cd<Left>"); // typed: the last line has no record until it is left
    EXPECT_EQ(pos(), (Pos{15, 48, 4}));
    EXPECT_EQ(lnend[1].index, 4); // the last line's end was recorded on leaving it
    EXPECT_EQ(lnend[1].scrx, 25);
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{5, 48, 3}));
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{5, 48, 3}));
    ed.run("<Up>");
    EXPECT_EQ(pos(), (Pos{25, 36, 2}));
    EXPECT_EQ(lnendno, 0);
    ed.run("<Down>");
    EXPECT_EQ(pos(), (Pos{25, 48, 5}));
    EXPECT_EQ(lnendno, 1);
}

TEST(Left, StopsAtTheStartOfAWrappedLine) {
    Editor ed;
    ed.load(run_of(63));
    ASSERT_EQ(pos(), (Pos{15, 48, 63}));
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{5, 48, 62}));
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{5, 48, 62}));
    ed.run("<Up>");
    EXPECT_EQ(pos(), (Pos{625, 36, 62})); // the same buffer position, at the end of line 0
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{615, 36, 61}));
}

TEST(Left, StepsBackOverSpacesTabsAndGlyphsOfEitherScript) {
    Editor ed;
    ed.run("a <Tab><F5>aM");
    EXPECT_EQ(scr.curx, 5 + 10 + 5 + 30 + 6 + 18);
    const int xs[] = {56, 50, 50, 20, 15, 5};
    for (int x : xs) {
        ed.run("<Left>");
        EXPECT_EQ(scr.curx, x);
    }
    EXPECT_EQ(bufc, 0);
    EXPECT_EQ(scr.lang, 1);
}

namespace {

struct Step {
    const char* name;
    std::string text;
    const char* keys; // from the end of the text to the cursor under test
    Pos at;
    Pos after; // after Right
};

// A failing case names itself.
void PrintTo(const Step& c, std::ostream* os) {
    *os << c.name;
}

const Step steps[] = {
    // 20 tabs, English 'a', two spaces: 621; a Malayalam glyph at 621 has
    // x + width = 629, but its advance would end beyond the margin
    {"GlyphWithXPlusWidth629", tabs(20) + "\002a  \002a", "<Left>", {621, 36, 25}, {621, 36, 25}},
    // three spaces: 620; the glyph's advance ends at 630
    {"GlyphWhoseAdvanceEndsAt630", tabs(20) + "   a", "<Left>", {620, 36, 23}, {630, 36, 24}},
    // a space at 626 does not fit and was carried to line 1
    {"SpaceCarriedToTheNextLine", tabs(20) + "\002a    b", "<Up>", {626, 36, 25}, {626, 36, 25}},
    {"TabCarriedToTheNextLine", tabs(21), "<Up>", {605, 36, 20}, {605, 36, 20}},
    {"SpaceEndingAt630", tabs(20) + "     ", "<Left>", {625, 36, 24}, {630, 36, 25}},
    {"TabEndingAt630", tabs(19) + "     \t", "<Left>", {600, 36, 24}, {630, 36, 25}},
};

class Right : public ::testing::TestWithParam<Step> {};

} // namespace

TEST_P(Right, StepsOnlyWhereTheLayoutPutTheByteOnThisLine) {
    const Step& s = GetParam();
    Editor ed;
    ed.load(s.text);
    ed.run(s.keys);
    ASSERT_EQ(pos(), s.at);
    auto before = ed.picture();
    ed.run("<Right>");
    EXPECT_EQ(pos(), s.after);
    if (s.after == s.at) {
        EXPECT_EQ(ed.picture(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Right, ::testing::ValuesIn(steps),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Right, ABytePutOnTheNextLineIsReachedByDown) {
    Editor ed;
    ed.load(tabs(20) + "\002a    b");
    ed.run("<Up><Right><Down>");
    EXPECT_EQ(pos(), (Pos{16, 48, 27}));
    EXPECT_EQ(lnendno, 1);
}

TEST(Right, StopsAtALineBreakAndAtTheEnd) {
    Editor ed;
    ed.load("ab\rc");
    ed.run("<Right>");
    EXPECT_EQ(pos(), (Pos{15, 48, 4}));
    ed.run("<Up><Left><Left><Right><Right>");
    EXPECT_EQ(pos(), (Pos{25, 36, 2}));
    ed.run("<Right>");
    EXPECT_EQ(pos(), (Pos{25, 36, 2}));
}

TEST(MarkerMoves, ToggleTheScriptWithoutMovingTheCursorImage) {
    Editor ed;
    ed.load("a\002b");
    ASSERT_EQ(pos(), (Pos{21, 36, 3}));
    ASSERT_EQ(scr.lang, 0);
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{15, 36, 2}));
    auto page = ed.page();
    auto cursor = ed.count(2, 33, 637, 462, 14);
    ed.run("<Left>");
    EXPECT_EQ(pos(), (Pos{15, 36, 1}));
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 10), 6 * 32); // the Malayalam label
    EXPECT_EQ(ed.page(), page);
    EXPECT_EQ(ed.pixel(15, 46), 14);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), cursor);
    ed.run("<Right>");
    EXPECT_EQ(pos(), (Pos{15, 36, 2}));
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 10), 7 * 24); // "ENGLISH"
    ed.run("<Right>");
    EXPECT_EQ(pos(), (Pos{21, 36, 3}));
}

TEST(UpDown, ComeBackToTheEndOfTheTextAsTyped) {
    Editor ed;
    lnend[2] = {99, 99, 0};
    ed.run("abcdef<Enter>ab<Enter><F5>abcd<Up>");
    EXPECT_EQ(pos(), (Pos{25, 48, 9}));
    EXPECT_EQ(scr.lang, 1);
    ed.run("<Down>");
    EXPECT_EQ(pos(), (Pos{29, 60, 15}));
    EXPECT_EQ(scr.lang, 0);
    ed.run("x");
    EXPECT_EQ(Editor::text(), "abcdef\rab\r\002abcdx");
}

TEST(UpDown, LandAtTheEndOfTheTargetLine) {
    Editor ed;
    ed.load("abcdef\rab\rabcd");
    ed.run("<Up>");
    EXPECT_EQ(pos(), (Pos{25, 48, 9}));
    ed.run("<Up>");
    EXPECT_EQ(pos(), (Pos{65, 36, 6}));
    ed.run("<Up>"); // line 0 of the first page
    EXPECT_EQ(pos(), (Pos{65, 36, 6}));
    EXPECT_EQ(scr.startno, 0);
    ed.run("<Down><Down>");
    EXPECT_EQ(pos(), (Pos{45, 60, 14}));
    auto before = ed.picture();
    ed.run("<Down>"); // the last line, nothing below
    EXPECT_EQ(pos(), (Pos{45, 60, 14}));
    EXPECT_EQ(ed.picture(), before);
}

TEST(UpDown, FollowTheScriptOfTheTargetLine) {
    Editor ed;
    ed.load("ab\rc\002d\ref"); // the marker on line 1 turns the rest English
    ASSERT_EQ(pos(), (Pos{17, 60, 9}));
    ASSERT_EQ(scr.lang, 0);
    ed.run("<Up>");
    EXPECT_EQ(pos(), (Pos{21, 48, 6}));
    EXPECT_EQ(scr.lang, 0);
    ed.run("<Up>");
    EXPECT_EQ(pos(), (Pos{25, 36, 2}));
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 10), 6 * 32);
    ed.run("<Down>");
    EXPECT_EQ(pos(), (Pos{21, 48, 6}));
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 10), 7 * 24);
}

namespace {

// A document of 41 lines, all English: a marker, then lines(41).
std::string english_document() {
    return "\x02" + lines(41);
}

int english_ink(int k) {
    return 4 * (k % 7 + 1);
}

} // namespace

TEST(Scrolling, DownOnTheLastLineScrollsOneLineAndSkipsTheBreak) {
    Editor ed;
    ed.load(english_document());
    ASSERT_EQ(scr.moredn, 1);
    ASSERT_EQ(lnendno, 34);
    ed.run("<Down>");
    EXPECT_EQ(scr.startno, 1);
    EXPECT_EQ(scr.start[1], 3); // marker, 'a', line break: line 1 begins at 3
    for (int k = 0; k <= 34; ++k) EXPECT_EQ(ed.ink(36 + 12 * k), english_ink(k + 1)) << k;
    // the cursor at the end of the line that came in at the bottom
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(scr.cury, 444);
    EXPECT_EQ(scr.curx, 5 + 6 * (35 % 7 + 1));
    EXPECT_EQ(bufc, lnend[34].index + 1);
    EXPECT_EQ(buff[bufc], '\r');
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(scr.moredn, 1);
}

TEST(Scrolling, UpOnLine0OfAScrolledPageShowsTheLineAboveInItsScript) {
    Editor ed;
    ed.load(english_document());
    ed.run("<Down>");
    for (int i = 0; i < 34; ++i) ed.run("<Up>");
    ASSERT_EQ(lnendno, 0);
    ASSERT_EQ(scr.startno, 1);
    ed.run("<Up>");
    EXPECT_EQ(scr.startno, 0);
    for (int k = 0; k <= 34; ++k) EXPECT_EQ(ed.ink(36 + 12 * k), english_ink(k)) << k;
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(pos(), (Pos{11, 36, 2})); // the end of line 0, where it ended
    EXPECT_EQ(lnend[0].index, 1);
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 10), 7 * 24);
    EXPECT_EQ(crlnno, 34);
    EXPECT_EQ(scr.moredn, 1);
    ed.run("<Up>"); // the first page: nothing happens
    EXPECT_EQ(pos(), (Pos{11, 36, 2}));
    EXPECT_EQ(scr.startno, 0);
}

TEST(Scrolling, ManyStepsDownAndBackKeepThePageTops) {
    Editor ed;
    ed.load(english_document());
    for (int i = 0; i < 6; ++i) ed.run("<Down>");
    EXPECT_EQ(scr.startno, 6);
    EXPECT_EQ(bufc, bufsize); // the end of the document came into view
    EXPECT_EQ(scr.moredn, 0);
    auto before = ed.picture();
    ed.run("<Down>");
    EXPECT_EQ(ed.picture(), before);
    for (int i = 0; i < 34; ++i) ed.run("<Up>");
    for (int step = 5; step >= 0; --step) {
        ed.run("<Up>");
        EXPECT_EQ(scr.startno, step);
        EXPECT_EQ(ed.ink(36), english_ink(step));
        EXPECT_EQ(bufc, lnend[0].index + 1);
    }
}

TEST(Backspace, AtTheTopLeftOfAScrolledPageOnlyScrollsBack) {
    Editor ed;
    ed.load(english_document());
    ed.run("<Down>");
    for (int i = 0; i < 34; ++i) ed.run("<Up>");
    ed.run("<Left><Left>");
    ASSERT_EQ(pos(), (Pos{5, 36, 3}));
    std::string text = Editor::text();
    ed.run("<BS>");
    EXPECT_EQ(Editor::text(), text);
    EXPECT_EQ(scr.startno, 0);
    EXPECT_EQ(pos(), (Pos{11, 36, 2}));
    EXPECT_EQ(ed.ink(36), 4);
    EXPECT_EQ(ed.ink(48), 8);
    // the next Backspace removes the last byte of the line that came into view
    ed.run("<BS>");
    EXPECT_EQ(Editor::text(), text.erase(1, 1));
    EXPECT_EQ(pos(), (Pos{5, 36, 1}));
    EXPECT_EQ(ed.ink(36), 0);
    EXPECT_EQ(ed.ink(48), 8);
    EXPECT_EQ(scr.lang, 0);
}

TEST(Backspace, AtTheStartOfTheFirstPageDoesNothing) {
    Editor ed;
    ed.load("abc");
    ed.run("<Left><Left><Left>");
    auto before = ed.picture();
    ed.run("<BS>");
    EXPECT_EQ(Editor::text(), "abc");
    EXPECT_EQ(pos(), (Pos{5, 36, 0}));
    EXPECT_EQ(ed.picture(), before);
}

TEST(Backspace, AfterALineBreakAtTheEndJoinsTheLines) {
    Editor ed;
    ed.run("ab<Enter><BS>");
    EXPECT_EQ(Editor::text(), "ab");
    EXPECT_EQ(pos(), (Pos{25, 36, 2}));
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(crlnno, 0);
    ed.run("c");
    EXPECT_EQ(ed.pixel(25, 36), 15);
    EXPECT_EQ(scr.curx, 35);
}

TEST(Backspace, AfterALineBreakInsideTheTextJoinsTheLines) {
    Editor ed;
    ed.load("ab\rcd\ref");
    ed.run("<Up><Left><Left>");
    ASSERT_EQ(pos(), (Pos{5, 48, 3}));
    ed.run("<BS>");
    EXPECT_EQ(Editor::text(), "abcd\ref");
    EXPECT_EQ(pos(), (Pos{25, 36, 2}));
    EXPECT_EQ(ed.ink(36), 32);
    EXPECT_EQ(ed.ink(48), 16);
    EXPECT_EQ(ed.ink(60), 0);
    EXPECT_EQ(crlnno, 1);
    EXPECT_EQ(lnend[0].index, 3);
    EXPECT_EQ(lnend[0].scrx, 45);
}

TEST(Backspace, AtTheStartOfAWrappedLineRemovesTheLastByteOfTheLineAbove) {
    Editor ed;
    ed.load(run_of(63));
    ed.run("<BS>");
    // the glyph that wrapped is gone: the cursor is back at the end of line 0,
    // where the next glyph would go
    EXPECT_EQ(pos(), (Pos{625, 36, 62}));
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(crlnno, 0);
    EXPECT_EQ(ed.ink(48), 0);
    ed.run("<BS>"); // at the end of the text
    EXPECT_EQ(bufsize, 61);
    EXPECT_EQ(pos(), (Pos{615, 36, 61}));
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(crlnno, 0);
    EXPECT_EQ(ed.ink(36), 61 * 8);
    EXPECT_EQ(ed.pixel(615, 36), 0);
}

TEST(Backspace, AtTheStartOfAWrappedLineInsideTheText) {
    Editor ed;
    ed.load(run_of(64));
    ed.run("<Left><Left>");
    ASSERT_EQ(pos(), (Pos{5, 48, 62}));
    ed.run("<BS>");
    EXPECT_EQ(bufsize, 63);
    EXPECT_EQ(pos(), (Pos{615, 36, 61}));
    // the text after it is pulled back: line 0 full again, one glyph on line 1
    EXPECT_EQ(ed.ink(36), 62 * 8);
    EXPECT_EQ(ed.ink(48), 8);
    EXPECT_EQ(ed.pixel(5, 48), 15);
    EXPECT_EQ(ed.pixel(15, 48), 0);
}

TEST(Backspace, RemovingOneMarkerOfAPairFlipsTheTextAfterIt) {
    Editor ed;
    ed.load("ab\002c");
    ed.run("<Left><Left><Left>");
    ASSERT_EQ(pos(), (Pos{15, 36, 1}));
    ed.run("<F5>");
    ASSERT_EQ(Editor::text(), "a\x02\002b\002c");
    ed.run("<BS>");
    EXPECT_EQ(Editor::text(), "a\002b\002c");
    EXPECT_EQ(pos(), (Pos{15, 36, 1}));
    EXPECT_EQ(scr.lang, 1);
    // 'b' now English (15..18), 'c' Malayalam again (21..28)
    EXPECT_EQ(ed.ink(36), 8 + 4 + 8);
    EXPECT_EQ(ed.pixel(18, 36), 15);
    EXPECT_EQ(ed.pixel(19, 36), 0);
    EXPECT_EQ(ed.pixel(21, 36), 15);
    EXPECT_EQ(ed.pixel(28, 36), 15);
    EXPECT_EQ(ed.pixel(29, 36), 0);
}

TEST(Backspace, OverSpacesTabsAndMarkersAtTheEnd) {
    Editor ed;
    ed.run("a <Tab><F5>b");
    ed.run("<BS>");
    EXPECT_EQ(pos(), (Pos{50, 36, 4}));
    EXPECT_EQ(ed.ink(36), 8);
    ed.run("<BS>");
    EXPECT_EQ(pos(), (Pos{50, 36, 3}));
    EXPECT_EQ(scr.lang, 1);
    ed.run("<BS>");
    EXPECT_EQ(pos(), (Pos{20, 36, 2}));
    ed.run("<BS>");
    EXPECT_EQ(pos(), (Pos{15, 36, 1}));
    ed.run("<BS>");
    EXPECT_EQ(pos(), (Pos{5, 36, 0}));
    EXPECT_EQ(ed.ink(36), 0);
    EXPECT_EQ(bufsize, 0);
}
