// SPDX-License-Identifier: GPL-3.0-or-later
// The frame of the screen, the status bar, and the help box.
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "machine/pc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace tolu;
using tolu::test::Editor;
using tolu::test::lines;

namespace {

struct Px {
    int x, y, colour;
};

// English outline glyphs 4 px wide have 24 ink pixels, Malayalam 8 px 32,
// the 16 px 'M' 48.
const Px frame_pixels[] = {
    // outline (1, 1)-(639, 479)
    {1, 1, 15},
    {639, 1, 15},
    {1, 479, 15},
    {639, 479, 15},
    {320, 479, 15},
    {1, 240, 15},
    {639, 240, 15},
    {0, 0, 0},
    {0, 240, 0},
    // lines under the title bar and the menu bar, above the status bar
    {1, 16, 15},
    {320, 16, 15},
    {1, 32, 15},
    {320, 32, 15},
    {638, 32, 15},
    {1, 463, 15},
    {320, 463, 15},
    {638, 463, 15},
    // title bar (2, 2)-(638, 15), blue
    {2, 2, 1},
    {638, 2, 1},
    {2, 15, 1},
    {638, 15, 1},
    {600, 10, 1},
    // menu bar (2, 17)-(637, 31), dark grey; column 638 is not filled
    {2, 17, 8},
    {637, 17, 8},
    {2, 31, 8},
    {637, 31, 8},
    {638, 17, 0},
    {638, 31, 0},
    // text area (2, 33)-(637, 462), black
    {2, 33, 0},
    {637, 33, 0},
    {2, 462, 0},
    {637, 462, 0},
    {638, 100, 0},
    // status bar (2, 464)-(638, 478), dark grey
    {2, 464, 8},
    {638, 464, 8},
    {2, 478, 8},
    {638, 478, 8},
    {300, 470, 8},
    // title: a blank, then "DWF" in Malayalam glyphs from x 10, in yellow
    {9, 4, 1},
    {10, 4, 14},
    {17, 4, 14},
    // menu: a blank, "Open" from 10; "F3" ends at 51 and the tab puts "Save" at 81
    {9, 20, 8},
    {10, 20, 10},
    {80, 20, 8},
    {81, 20, 10},
    // status bar: the name at 15 and the script indicator at 550, light green
    {15, 467, 10},
    {550, 467, 10},
    {549, 467, 8},
};

} // namespace

TEST(Header, FrameBarsAndTexts) {
    Editor ed;
    for (const Px& p : frame_pixels)
        EXPECT_EQ(ed.pixel(p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
    // "(Malayalam Text Editor)": 20 glyphs of 4 px and the 'M'; three Malayalam
    EXPECT_EQ(ed.count(2, 2, 638, 15, 14), 3 * 32 + 20 * 24 + 48);
    EXPECT_EQ(ed.count(2, 2, 638, 15, 14) + ed.count(2, 2, 638, 15, 1), 637 * 14);
    // "Noname.tlu": ten English glyphs
    EXPECT_EQ(ed.count(2, 464, 549, 478, 10), 10 * 24);
    // the Malayalam indicator word: six glyphs
    EXPECT_EQ(ed.count(550, 464, 638, 478, 10), 6 * 32);
    EXPECT_EQ(ed.count(2, 17, 637, 31, 8) + ed.count(2, 17, 637, 31, 10), 636 * 15);
}

TEST(Help, ShowsItsBoxInsideTheTextArea) {
    Editor ed;
    ed.run("ab");
    auto before = ed.picture();
    ed.run("<F1>"); // waiting for the key
    auto box = ed.picture();
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (x < 2 || x > 637 || y < 33 || y > 462) {
                ASSERT_EQ(box[static_cast<std::size_t>(y * 640 + x)],
                          before[static_cast<std::size_t>(y * 640 + x)])
                    << "(" << x << ", " << y << ")";
            }
    EXPECT_EQ(ed.pixel(5, 36), 0);                             // the text is gone
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 4 * 24 + 5 * 24); // "HELP" and "ABOUT"
    const Px box_pixels[] = {
        {150, 80, 15},  {500, 80, 15},  {150, 350, 15}, {500, 350, 15}, {325, 80, 15},
        {325, 79, 0},   {325, 81, 0},   {325, 350, 15}, {325, 349, 0},  {325, 351, 0},
        {501, 200, 0},  {150, 200, 15}, {149, 200, 0},  {151, 200, 0},  {289, 100, 0},
        {290, 100, 14},                 // three tabs: "HELP " at 290
        {200, 120, 10},                 // "OPEN HELP.TLU FOR DETAILS."
        {279, 140, 0},  {280, 140, 14}, // two tabs, four blanks: "ABOUT" at 280
        {200, 160, 15}, {200, 180, 15}, {200, 200, 15}, {200, 220, 15}, {200, 240, 15},
        {200, 260, 10}, {200, 280, 15}, {200, 300, 10},
    };
    for (const Px& p : box_pixels)
        EXPECT_EQ(ed.pixel(p.x, p.y), p.colour) << "(" << p.x << ", " << p.y << ")";
}

TEST(Help, AnyKeyRedrawsTheDocumentFromItsFirstByte) {
    Editor ed;
    ed.load(lines(40));
    ed.run("<Down><Down><Up>");
    ASSERT_EQ(scr.startno, 2);
    std::strcpy(temp, "junk");
    ed.run("<F1>x");
    EXPECT_EQ(Editor::text(), lines(40));
    EXPECT_EQ(scr.startno, 0);
    EXPECT_EQ(scr.start[0], 0);
    for (int k = 0; k <= 34; ++k) EXPECT_EQ(ed.ink(36 + 12 * k), 8 * (k % 7 + 1)) << k;
    EXPECT_EQ(lnendno, 34);
    EXPECT_EQ(scr.cury, 444);
    EXPECT_EQ(scr.curx, 75);
    EXPECT_EQ(bufc, lnend[34].index + 1);
    EXPECT_EQ(scr.moredn, 1);
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 10), 0);
    EXPECT_EQ(ed.count(2, 33, 637, 462, 14), 5); // only the cursor
    EXPECT_EQ(temp[0], 0);
}

TEST(Help, TheRedrawStartsInMalayalam) {
    Editor ed;
    ed.run("<F5>ab<F1><Enter>");
    EXPECT_EQ(Editor::text(), "\002ab");
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(ed.ink(36), 8);
    EXPECT_EQ(scr.curx, 17);
    ed.run("<Up><Left><Left><Left><F1><Enter>"); // at the start, in Malayalam
    EXPECT_EQ(scr.lang, 0);
    EXPECT_EQ(bufc, 3);
}

TEST(Help, TakesBothBytesOfAKeyWithoutACharacter) {
    Editor ed;
    ed.run("ab<F1><F5>");
    EXPECT_EQ(kbhit(), 0);
    EXPECT_EQ(Editor::text(), "ab");
    EXPECT_EQ(scr.lang, 1);
    ed.run("c");
    EXPECT_EQ(Editor::text(), "abc");
}

TEST(Initmenu, ResetsTheViewToTheTopInMalayalam) {
    Editor ed;
    ed.load(lines(40));
    ed.run("<Down><F5>");
    ASSERT_EQ(scr.lang, 0);
    std::strcpy(temp, "junk");
    auto before = ed.picture_besides(tolu::test::SCRIPT_LABEL);
    scr.initmenu();
    EXPECT_EQ(scr.strti, 0);
    EXPECT_EQ(lnendno, 0);
    EXPECT_EQ(crlnno, 0);
    EXPECT_EQ(scr.startno, 0);
    EXPECT_EQ(scr.start[0], 0);
    EXPECT_EQ(scr.lang, 1);
    EXPECT_EQ(temp[0], 0);
    EXPECT_EQ(ed.count(550, 464, 638, 478, 10), 6 * 32);
    EXPECT_EQ(ed.picture_besides(tolu::test::SCRIPT_LABEL), before); // nothing else is drawn
}
