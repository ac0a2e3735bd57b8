// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up, the key loop and its dispatch, the script switch, the exit
// question, the error box, the fatal start-up messages, the key reader and
// the beep.
#include "harness.h"

#include "buffer/buffer.h"
#include "display/qz256a.h"
#include "editor/screen.h"
#include "files/filec.h"
#include "frame/frame.h"
#include "frame/kb.h"
#include "glyphs/glyphs.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

using namespace tolu;
using tolu::test::Editor;
using tolu::test::Exited;
using tolu::test::FakeHost;
using tolu::test::FixtureFont;
using tolu::test::InTempDir;
using tolu::test::lines;
using tolu::test::OutOfKeys;

namespace {

// Script indicator on the status bar: "ENGLISH" is 7 glyphs 4 px wide, the
// Malayalam label 6 glyphs 8 px wide; each outline glyph of width w has
// 2w + 16 ink pixels.
constexpr int ENGLISH_INK = 7 * (2 * 4 + 16);
constexpr int MALAYALAM_INK = 6 * (2 * 8 + 16);
int indicator(const Editor& ed) {
    return ed.count(550, 467, 637, 476, 10);
}

} // namespace

TEST(Startup, LeavesAnEmptyPageWithTheCursorAtTheTopLeft) {
    Editor ed;
    EXPECT_EQ(scr.curx, 5);
    EXPECT_EQ(scr.cury, 36);
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(bufsize, 0);
    EXPECT_STREQ(f.fname, "Noname.tlu");
    EXPECT_TRUE(ed.host.display_open);
    // the document file shows the cursor: a 5 px bar on the bottom row of
    // the 10 x 10 block at (5, 37), and nothing else on the page
    EXPECT_EQ(scr.curon, 1);
    for (int x = 5; x <= 9; ++x) EXPECT_EQ(ed.pixel(x, 46), 14) << x;
    EXPECT_EQ(ed.count(2, 33, 637, 462, 0), 636 * 430 - 5);
}

TEST(KeyReader, GivesTheCharacterAndScanCodeOfAKey) {
    Editor ed;
    struct {
        const char* key;
        int a, s;
    } cases[] = {{"<F5>", 0, 63}, {"A", 65, 0x1E}, {"<Esc>", 27, 1}, {"<Left>", 0, 75}};
    for (const auto& c : cases) {
        ed.host.type(c.key);
        k.getkey();
        EXPECT_EQ(k.a, c.a) << c.key;
        EXPECT_EQ(k.s, c.s) << c.key;
    }
}

TEST(Beep, SoundsOneSecondAt1000HzAndEndsSilent) {
    Editor ed;
    beep();
    ASSERT_EQ(ed.host.tones.size(), 1u); // a tone is recorded when the speaker goes off
    EXPECT_EQ(ed.host.tones[0].first, 1000);
    EXPECT_EQ(ed.host.tones[0].second, 1000u);
}

TEST(KeyLoop, KeysWithNothingBoundChangeNothing) {
    Editor ed;
    ed.run("ab");
    auto before = ed.picture();
    ed.run("<C-a><C-z><F6><F7><F9><Ins><Home><End><PgUp><PgDn><Del><A-x>");
    EXPECT_EQ(Editor::text(), "ab");
    EXPECT_EQ(bufc, 2);
    EXPECT_EQ(ed.picture(), before);
}

TEST(KeyLoop, ControlCodeInsideTheTextChangesNothing) {
    Editor ed;
    ed.run("abc<Left><Left>");
    auto before = ed.picture();
    ed.run("<C-a><C-q>");
    EXPECT_EQ(Editor::text(), "abc");
    EXPECT_EQ(bufc, 1);
    EXPECT_EQ(scr.curx, 15);
    EXPECT_EQ(ed.picture(), before);
}

TEST(KeyLoop, LeftAtTheStartOfTheTextDoesNothing) {
    Editor ed;
    ed.run("<Left>");
    EXPECT_EQ(bufc, 0);
    EXPECT_EQ(scr.curx, 5);
    ed.run("ab<Left><Left><Left>");
    EXPECT_EQ(bufc, 0);
    EXPECT_EQ(scr.curx, 5);
    EXPECT_EQ(scr.cury, 36);
}

TEST(ScriptSwitch, AtTheEndStoresOneMarkerAndShowsEnglish) {
    Editor ed;
    EXPECT_EQ(indicator(ed), MALAYALAM_INK);
    auto before = ed.picture_besides(tolu::test::SCRIPT_LABEL);
    ed.run("<F5>");
    EXPECT_EQ(Editor::text(), "\x02");
    EXPECT_EQ(bufc, 1);
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(indicator(ed), ENGLISH_INK);
    EXPECT_EQ(ed.count(550, 467, 637, 476, 8) + ENGLISH_INK, 88 * 10);
    EXPECT_EQ(ed.picture_besides(tolu::test::SCRIPT_LABEL), before);
    ed.run("a");
    EXPECT_EQ(scr.curx, 5 + 6); // an English glyph, 4 px wide
}

TEST(ScriptSwitch, InsideTheTextStoresAPairWithTheCursorBetween) {
    Editor ed;
    ed.run("ab<Left>");
    auto before = ed.page();
    ed.run("<F5>");
    EXPECT_EQ(Editor::text(), "a\x02\002b");
    EXPECT_EQ(bufc, 2);
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(indicator(ed), ENGLISH_INK);
    EXPECT_EQ(ed.page(), before);
    EXPECT_EQ(scr.curx, 15);

    ed.run("<F5>");
    EXPECT_EQ(Editor::text(), "a\x02\x02\x02\002b");
    EXPECT_EQ(bufc, 3);
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(indicator(ed), MALAYALAM_INK);
    EXPECT_EQ(ed.page(), before);
}

TEST(ScriptSwitch, InsideTheTextKeepsTheLineEndsInStepWithTheBuffer) {
    Editor ed;
    ed.load("ab\rcd");
    ed.run("<Up><Left>"); // after 'a'
    ASSERT_EQ(bufc, 1);
    ed.run("<F5><Down>");
    EXPECT_EQ(bufc, 7); // the end of line 1, two bytes further on
    EXPECT_EQ(scr.curx, 25);
    EXPECT_EQ(scr.cury, 48);
    EXPECT_EQ(scr.lang, 1);
    ed.run("<Up>");
    EXPECT_EQ(bufc, 4);
    EXPECT_EQ(scr.curx, 25);
}

TEST(ScriptSwitch, ThenBackspaceOnAnEmptyPageKeepsTheMarker) {
    Editor ed;
    ed.run("<F5><BS>");
    EXPECT_EQ(Editor::text(), "\x02");
    EXPECT_EQ(bufc, 1);
    EXPECT_EQ(scr.curx, 5);
    EXPECT_EQ(scr.cury, 36);
    EXPECT_EQ(scr.lang, 0);
}

TEST(FullText, KeysThatWouldLengthenItAreRefusedWithABeep) {
    Editor ed;
    ed.load(std::string(MAXTEXT - 2, '\x02') + "a"); // all on line 0, cursor at the end
    ASSERT_EQ(bufc, bufsize);
    ed.run("<F5>"); // one marker still fits
    EXPECT_EQ(bufsize, MAXTEXT);
    EXPECT_TRUE(ed.host.tones.empty());
    auto before = ed.picture();
    for (const char* key : {"b", "<Space>", "<Tab>", "<Enter>", "<F5>"}) {
        ed.host.tones.clear();
        ed.run(key);
        EXPECT_EQ(bufsize, MAXTEXT) << key;
        EXPECT_EQ(buff[MAXTEXT], 0) << key;
        ASSERT_EQ(ed.host.tones.size(), 1u) << key;
        EXPECT_EQ(ed.host.tones[0], std::make_pair(1000, 1000u)) << key;
        EXPECT_EQ(ed.picture(), before) << key;
    }
    ed.run("<BS>");
    EXPECT_EQ(bufsize, MAXTEXT - 1);
}

TEST(FullText, ScriptSwitchInsideNeedsRoomForBothMarkers) {
    Editor ed;
    ed.load(std::string(MAXTEXT - 1, 'a'));
    ed.run("<Left>");
    ed.run("<F5>");
    EXPECT_EQ(bufsize, MAXTEXT - 1);
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(ed.host.tones.size(), 1u);
    ed.run("<Left><BS><F5>");
    EXPECT_EQ(bufsize, MAXTEXT);
    EXPECT_EQ(ed.host.tones.size(), 1u);
}

namespace {

struct Answer {
    const char* name;
    const char* keys;
};

// A failing case names itself.
void PrintTo(const Answer& c, std::ostream* os) {
    *os << c.name;
}

class ExitAtTheEnd : public ::testing::TestWithParam<Answer> {};

const Answer confirming[] = {
    {"y", "y"}, {"Y", "Y"}, {"Enter", "<Enter>"}, {"Esc", "<Esc>"}, {"Letter", "q"}, {"F1", "<F1>"},
};

} // namespace

TEST_P(ExitAtTheEnd, AnyKeyButNConfirmsWithStatus1) {
    Editor ed;
    EXPECT_EQ(ed.run(std::string("ab<Esc>") + GetParam().keys), 1);
    EXPECT_FALSE(ed.host.display_open); // back in text mode
    EXPECT_EQ(buff, nullptr);
    EXPECT_EQ(strt, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Answers, ExitAtTheEnd, ::testing::ValuesIn(confirming),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Exit, InsideTheTextConfirmedGivesStatus0) {
    Editor ed;
    EXPECT_EQ(ed.run("ab<Left><Esc>y"), 0);
    EXPECT_FALSE(ed.host.display_open);
    EXPECT_EQ(buff, nullptr);
}

TEST(Exit, QuestionBoxReplacesThePage) {
    Editor ed;
    ed.run("ab<Esc>");
    EXPECT_EQ(ed.pixel(5, 36), 0); // the text is gone
    // white outline (150, 180)-(500, 230)
    EXPECT_EQ(ed.count(2, 33, 637, 462, 15), 2 * 351 + 2 * 51 - 4);
    EXPECT_EQ(ed.pixel(150, 180), 15);
    EXPECT_EQ(ed.pixel(500, 230), 15);
    // "     WARNING ! " at (260, 190): five blanks, then the 8 px 'W' at 285
    EXPECT_EQ(ed.pixel(284, 190), 0);
    EXPECT_EQ(ed.pixel(285, 190), 14);
    EXPECT_EQ(ed.pixel(292, 190), 14);
    EXPECT_EQ(ed.pixel(250, 210), 14); // "EXIT TO SYSTEM ..(Y/N)?"
    // 'W' 32 ink pixels and 7 glyphs of 24; 19 glyphs of 24 and the 16 px 'M' (48)
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 32 + 7 * 24 + 19 * 24 + 48);
}

TEST(Exit, DeclinedRedrawsTheFirstPageWithItsScript) {
    for (const char* no : {"n", "N"}) {
        Editor ed;
        ed.run("ab<F5>cd");
        EXPECT_EQ(ed.run(std::string("<Esc>") + no), -1) << no;
        EXPECT_EQ(Editor::text(), "ab\002cd");
        EXPECT_EQ(bufc, 5);
        EXPECT_EQ(scr.curx, 5 + 10 + 10 + 6 + 6);
        EXPECT_EQ(scr.cury, 36);
        EXPECT_EQ(scr.lang, 0);
        EXPECT_EQ(indicator(ed), ENGLISH_INK);
        // the box is gone: only the text and the cursor are on the page
        EXPECT_EQ(ed.count(2, 33, 637, 462, 15), 2 * 32 + 2 * 24);
        EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 5);
        EXPECT_EQ(ed.count(2, 33, 637, 462, 0), 636 * 430 - 112 - 5);
        EXPECT_TRUE(ed.host.display_open);
        EXPECT_EQ(ed.run("e<Esc>y"), 1);
    }
}

TEST(Exit, DeclinedOnAScrolledPageShowsTheFirstPage) {
    Editor ed;
    ed.load(lines(40));
    ed.run("<Down><Down><Down><Down><Down>"); // scrolled to the end of the text
    ASSERT_EQ(scr.startno, 5);
    ASSERT_EQ(bufc, bufsize);
    ed.run("<Esc>n");
    EXPECT_EQ(scr.startno, 0);
    EXPECT_EQ(scr.moredn, 1);
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(scr.cury, 444);
    EXPECT_EQ(scr.curx, 5 + 10 * 7);
    EXPECT_EQ(bufc, lnend[34].index + 1);
    EXPECT_EQ(ed.ink(36), 8);
    EXPECT_EQ(ed.ink(444), 8 * 7);
}

TEST(Exit, DeclinedInsideTheTextRedrawsFromTheFirstByte) {
    Editor ed;
    ed.load(lines(40));
    ed.run("<Down><Up><Up><Left>"); // inside the text of a scrolled page
    ASSERT_EQ(scr.startno, 1);
    EXPECT_EQ(ed.run("<Esc>n"), -1);
    EXPECT_EQ(Editor::text(), lines(40));
    EXPECT_EQ(scr.startno, 0);
    EXPECT_EQ(ed.ink(36), 8);
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(bufc, lnend[34].index + 1);
    EXPECT_EQ(scr.curon, 1);
}

TEST(ErrorBox, ReportsAFileThatCannotBeOpened) {
    Editor ed;
    ed.run("abc<Left>");
    testing::internal::CaptureStdout();
    EXPECT_THROW(error(1), OutOfKeys); // waiting for the key
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "buff= 2   3");
    EXPECT_EQ(ed.pixel(5, 36), 0);
    EXPECT_EQ(ed.pixel(150, 180), 15);
    EXPECT_EQ(ed.pixel(500, 230), 15);
    // "ERROR OPENING FILE ! ": 17 glyphs 4 px wide; "PRESS ANY KEY TO CONTINUE.": 22
    EXPECT_EQ(ed.count(150, 190, 500, 199, 12), 17 * 24);
    EXPECT_EQ(ed.pixel(260, 190), 12);
    EXPECT_EQ(ed.count(150, 210, 500, 219, 12), 22 * 24);
    EXPECT_EQ(ed.pixel(250, 210), 12);
}

TEST(ErrorBox, ReportsAnInternalErrorAndRedrawsAfterAKey) {
    Editor ed;
    ed.load("abc");
    ed.host.type("<F1>"); // the whole key is read
    testing::internal::CaptureStdout();
    scr.scrprintbuf(5, 36, 0, bufsize, 1); // one byte too far: the cursor overruns the text
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "buff= 4   3");
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(bufc, 3);
    EXPECT_EQ(scr.curx, 35);
    EXPECT_EQ(ed.ink(36), 3 * 8);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 12), 0);

    testing::internal::CaptureStdout();
    EXPECT_THROW(error(0), OutOfKeys);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "buff= 3   3");
    // "UNKNOWN ERROR !": 13 glyphs, one of them the 8 px 'W'
    EXPECT_EQ(ed.count(150, 190, 500, 199, 12), 12 * 24 + 32);
}

namespace {

// Start-up without the harness's editor: a fake host in an empty folder.
struct Bare {
    InTempDir dir;
    FakeHost host;
    Bare() { host::install(&host); }
    // The exit status, or -1 when the start-up came through.
    int start() {
        try {
            startup();
        } catch (const Exited& e) {
            return e.status;
        }
        return -1;
    }
};

} // namespace

TEST(StartupFailure, MissingFontFileEndsWithStatus0AfterAKey) {
    Bare b;
    b.host.type("<F3>");
    testing::internal::CaptureStdout();
    int status = b.start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error font file not found... ");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(b.host.display_open);
    EXPECT_TRUE(b.host.keys.empty());
    EXPECT_EQ(kbhit(), 0); // both bytes of the key were taken
    EXPECT_EQ(buff, nullptr);
    EXPECT_EQ(strt, nullptr);
}

TEST(StartupFailure, MissingFontFileWaitsForTheKeyInGraphicsMode) {
    Bare b;
    testing::internal::CaptureStdout();
    EXPECT_THROW(startup(), OutOfKeys);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error font file not found... ");
    EXPECT_TRUE(b.host.display_open);
    end();
}

TEST(StartupFailure, MissingReferenceFileIsReportedAfterTheFont) {
    Bare b;
    FixtureFont::write(b.dir.path());
    std::filesystem::remove(b.dir.path() / "qzxmal1.ref");
    b.host.type("x");
    testing::internal::CaptureStdout();
    int status = b.start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error ref file not found... ");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(b.host.display_open);
    EXPECT_TRUE(b.host.keys.empty());
}

TEST(StartupFailure, GraphicsFailureEndsWithStatus1BeforeTheFonts) {
    Bare b; // no font files either: they must not be looked for
    b.host.display_error = "no VGA adapter";
    maxX = 0;
    maxY = 0;
    testing::internal::CaptureStdout();
    int status = b.start();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " Graphics System Error: no VGA adapter\n");
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(b.host.display_open);
    EXPECT_EQ(maxX, 639); // the bounds are taken before the error is looked at
    EXPECT_EQ(maxY, 479);
}
