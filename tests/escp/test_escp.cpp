// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual 9-pin printer: where each command puts the dots, text in the
// draft font, where pages end, what is skipped, broken streams, the paper.
#include "draft.h"
#include "editor_stream.h"
#include "escp.h"
#include "render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tolu::escp {
namespace {

using Bytes = std::vector<unsigned char>;
using DotList = std::vector<Dot>;

constexpr int ESC = 0x1B;

// Taking ints lets escape codes, letters and counts stand in one list; each is cut to its low
// eight bits.
Bytes bytes(std::initializer_list<int> list) {
    Bytes b;
    for (int v : list) b.push_back(static_cast<unsigned char>(v));
    return b;
}

// The string's bytes as they stand, without a terminator. A character such as "\xC4" becomes the
// byte C4h whether or not char is signed.
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The left operand is a copy, so joining streams leaves shared constants such as DOT as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A count of zero or less gives an empty stream. The tests use it for runs of line feeds and for
// whole graphics bands.
Bytes repeat(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out = out + b;
    return out;
}

// One column with the top pin, the usual probe for where the head is.
const Bytes DOT = bytes({ESC, 'K', 1, 0, 0x80});

// Turns pages into text, so that a failed comparison prints the dots of both sides. A blank sheet
// still gives its "page n:" line, and so counts. The size of a sheet is not in the text: a test
// that cares about heights has to compare them itself, as PageLength does.
std::string show(const std::vector<Page>& pages) {
    std::ostringstream out;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        out << "page " << p + 1 << ":";
        for (Dot d : pages[p].dots) out << " (" << d.x << "," << d.y << ")";
        out << "\n";
    }
    return out.str();
}

// Dots across: at x, x + step ... on one pin row.
DotList row(int y, int x, int step, int n) {
    // The arguments begin with y, while a Dot begins with x: row(9, 0, 12, 5) is (0,9), (12,9),
    // (24,9), (36,9), (48,9).
    DotList d;
    for (int i = 0; i < n; ++i) d.push_back({x + i * step, y});
    return d;
}

// Joins without sorting or dropping doubles. That is left to the Page the list ends up in, whose
// Dots keep one dot a place in row order, so expected lists may be written in whatever order reads
// best.
DotList operator+(DotList a, const DotList& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One stream and what it must leave on the paper. Positions are in the printer's own units, 720 to
// the inch across and 216 down, so a column at 60 per inch is 12 units, a character at 10 per inch
// 72, a line at 1/6 inch 36, and neighbouring pins stand 3 units apart.
struct Case {
    const char* name;
    Bytes stream;
    // One list a sheet, in the order the sheets leave the printer; an empty list is a sheet that
    // went through blank.
    std::vector<DotList> pages; // the dots of each page
    // All zero unless the case says otherwise, so a case that leaves this out also claims that
    // every byte was understood. A case that needs only a setup writes {} here to reach the next
    // field.
    Skipped skipped{};
    // By default an A4 sheet with a line of 8 inches, which is 5760 units or 80 columns at 10 per
    // inch.
    PrinterSetup setup{};
};

// Runs the cases one after another. The checks are EXPECTs, so one failing case does not keep the
// later ones from running, and the trace puts the case's name into each message.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printout p = print(c.stream, c.setup);
        // Cases given here must be whole streams: one that ends inside a command sets the error
        // and fails. Cut streams have their own test, CutStreams.
        EXPECT_EQ(p.error, "");
        // The counters are compared one by one, because an equal total could hide a byte counted
        // under the wrong heading.
        EXPECT_EQ(p.skipped.control, c.skipped.control);
        EXPECT_EQ(p.skipped.no_glyph, c.skipped.no_glyph);
        EXPECT_EQ(p.skipped.escape, c.skipped.escape);
        EXPECT_EQ(p.skipped.graphics, c.skipped.graphics);
        EXPECT_EQ(p.skipped.extended, c.skipped.extended);
        // The expected dots go through the same Page type and the same show() as the printed ones,
        // which puts both in the same order and merges a dot listed twice.
        std::vector<Page> expected;
        for (const DotList& dots : c.pages) expected.push_back({dots});
        EXPECT_EQ(show(p.pages), show(expected));
    }
}

// The other tests compare pages through this container, so its order and its equality are what
// their results rest on.
TEST(EscpDots, OnePerPlaceInRowOrder) {
    Dots d;
    // insert tells whether the dot is new. The second {70, 3} below gives false and leaves the
    // count alone: five inserts, size 4.
    EXPECT_TRUE(d.insert({70, 3}));
    EXPECT_TRUE(d.insert({5, 3}));
    EXPECT_FALSE(d.insert({70, 3}));
    EXPECT_TRUE(d.insert({64, 0}));
    EXPECT_TRUE(d.insert({200, 3}));
    EXPECT_EQ(d.size(), 4u);
    EXPECT_TRUE(d.contains({5, 3}));
    EXPECT_FALSE(d.contains({6, 3}));
    // Rows come first, then x within a row, so {64, 0} leads although it was put in after two dots
    // of row 3.
    EXPECT_EQ(DotList(d.begin(), d.end()), (DotList{{64, 0}, {5, 3}, {70, 3}, {200, 3}}));
    // The copy owns its dots: adding one to it must not show in d.
    Dots copy = d;
    EXPECT_TRUE(copy.insert({1, 1}));
    EXPECT_EQ(d.size(), 4u);
    // Equality looks at the places, not at the order in which they were inserted.
    EXPECT_TRUE(d == (Dots{{200, 3}, {5, 3}, {64, 0}, {70, 3}}));
    EXPECT_FALSE(d == copy);
}

// A command's column step is 720 divided by its density: 12 units at 60 per inch, 6 at 120, 3 at
// 240, and for the others 9 (80), 10 (72), 8 (90) and 5 (144).
TEST(EscpPrint, GraphicsDensitiesAndPins) {
    // Three columns: a dot, none, a dot; the second dot two columns on.
    auto two = [](int step) { return DotList{{0, 0}, {2 * step, 0}}; };
    // Begins with the count, low byte first, so a case only has to put the command in front. The
    // middle column is empty, which keeps the two dots from being neighbours in the modes that
    // drop the second of a pair.
    const Bytes columns = bytes({3, 0, 0x80, 0x00, 0x80});
    // Bit 7 lands at y 0 and each lower bit 3 units further down, bit 0 at 21 and the ninth pin at
    // 24. In the case of the data bytes, 1Bh has bits 4, 3, 1 and 0 set and is the second column,
    // so it gives y 9, 12, 18 and 21 at x 12. A count of 0, 1 means 256 columns, and 256 steps of
    // 3 units put the next dot at 768.
    check({
        {"ESC K: 60 per inch, bit 7 the top pin, bit 0 the bottom one",
         bytes({ESC, 'K', 2, 0, 0x81, 0x40}),
         {{{0, 0}, {0, 21}, {12, 3}}}},
        {"ESC L: 120 per inch", bytes({ESC, 'L'}) + columns, {two(6)}},
        {"ESC Y: 120 per inch", bytes({ESC, 'Y'}) + columns, {two(6)}},
        {"ESC Z: 240 per inch", bytes({ESC, 'Z'}) + columns, {two(3)}},
        {"ESC * 0: 60", bytes({ESC, '*', 0}) + columns, {two(12)}},
        {"ESC * 1: 120", bytes({ESC, '*', 1}) + columns, {two(6)}},
        {"ESC * 2: 120", bytes({ESC, '*', 2}) + columns, {two(6)}},
        {"ESC * 3: 240", bytes({ESC, '*', 3}) + columns, {two(3)}},
        {"ESC * 4: 80", bytes({ESC, '*', 4}) + columns, {two(9)}},
        {"ESC * 5: 72", bytes({ESC, '*', 5}) + columns, {two(10)}},
        {"ESC * 6: 90", bytes({ESC, '*', 6}) + columns, {two(8)}},
        {"ESC * 7: 144", bytes({ESC, '*', 7}) + columns, {two(5)}},
        {"ESC ^ 0: two bytes a column, bit 7 of the second the ninth pin",
         bytes({ESC, '^', 0, 2, 0, 0x80, 0x80, 0x01, 0x7F}),
         {{{0, 0}, {0, 24}, {12, 21}}}},
        {"ESC ^ 1: 120 per inch", bytes({ESC, '^', 1, 2, 0, 0x80, 0, 0x80, 0}), {{{0, 0}, {6, 0}}}},
        {"data bytes are data: 7Fh, ESC, LF, CR, FF",
         bytes({ESC, 'K', 5, 0, 0x7F, 0x1B, 0x0A, 0x0D, 0x0C}),
         {row(3, 0, 1, 1) + row(6, 0, 1, 1) + row(9, 0, 12, 2) + row(12, 0, 12, 5) +
          row(15, 0, 1, 1) + row(15, 36, 12, 2) + row(18, 0, 12, 3) + row(21, 0, 12, 2) +
          row(21, 36, 1, 1)}},
        {"the head stays right of the columns printed",
         bytes({ESC, 'L', 1, 0, 0x80, ESC, 'K', 1, 0, 0x80, ESC, 'Z', 1, 0, 0x80}) + DOT,
         {{{0, 0}, {6, 0}, {18, 0}, {21, 0}}}},
        {"no columns", bytes({ESC, 'K', 0, 0}) + DOT, {{{0, 0}}}},
        {"a count over 255", bytes({ESC, 'Z', 0, 1}) + Bytes(256, 0) + DOT, {{{768, 0}}}},
        {"a pin fired twice at one place is one dot",
         DOT + bytes({0x0D}) + DOT + bytes({ESC, 'L', 1, 0, 0x80}),
         {{{0, 0}, {12, 0}}}},
    });
}

// In the modes that cannot fire neighbouring dots, a pin is held back by its own last fired dot,
// not by the data: of three dots in a row the first and the third appear.
TEST(EscpPrint, NeighbouringDots) {
    // The ESC Z case, traced by pin: the top pin is asked for in columns 0, 1 and 3 and fires in 0
    // and 3, at x 0 and 9. The second pin is asked for in all four and fires in 0 and 2, at x 0
    // and 6, since column 1 was held back and so does not block column 2.
    check({
        {"ESC Y: of two dots side by side the second does not fire",
         bytes({ESC, 'Y', 3, 0, 0x80, 0x80, 0x80}),
         {{{0, 0}, {12, 0}}}},
        {"ESC Z likewise, each pin on its own",
         bytes({ESC, 'Z', 4, 0, 0xC0, 0xC0, 0x40, 0xC0}),
         {{{0, 0}, {9, 0}, {0, 3}, {6, 3}}}},
        {"ESC * 2", bytes({ESC, '*', 2, 2, 0, 0x80, 0x80}), {{{0, 0}}}},
        {"ESC * 3", bytes({ESC, '*', 3, 2, 0, 0x80, 0x80}), {{{0, 0}}}},
        {"another pin in the next column fires",
         bytes({ESC, 'Y', 2, 0, 0x80, 0x40}),
         {{{0, 0}, {6, 3}}}},
        {"the ninth pin too", bytes({ESC, '^', 2, 2, 0, 0, 0x80, 0, 0x80}), {{{0, 24}}}},
        {"ESC L and ESC * 1 fire them",
         bytes({ESC, 'L', 2, 0, 0x80, 0x80, ESC, '*', 1, 2, 0, 1, 1}),
         {{{0, 0}, {6, 0}, {12, 21}, {18, 21}}}},
    });
}

// ESC ? gives one of the letters K, L, Y and Z another mode of ESC *. The step and the rule for
// neighbouring dots both come from the new mode: ESC L as mode 3 steps 3 units and drops the
// middle one of three dots, leaving x 0 and 6.
TEST(EscpPrint, ReassignedDensities) {
    check({
        {"ESC ? K 1: ESC K at 120 per inch",
         bytes({ESC, '?', 'K', 1, ESC, 'K', 3, 0, 0x80, 0, 0x80}),
         {{{0, 0}, {12, 0}}}},
        {"ESC ? Y 1: ESC Y fires neighbouring dots",
         bytes({ESC, '?', 'Y', 1, ESC, 'Y', 2, 0, 0x80, 0x80}),
         {{{0, 0}, {6, 0}}}},
        {"ESC ? L 3: ESC L at 240 per inch, without neighbours",
         bytes({ESC, '?', 'L', 3, ESC, 'L', 3, 0, 0x80, 0x80, 0x80}),
         {{{0, 0}, {6, 0}}}},
        {"ESC ? Z 7: 144 per inch",
         bytes({ESC, '?', 'Z', 7, ESC, 'Z', 2, 0, 0x80, 0x80}),
         {{{0, 0}, {5, 0}}}},
        {"a mode past 7 or another letter changes nothing",
         bytes({ESC, '?', 'K', 8, ESC, '?', 'A', 1, ESC, 'K', 2, 0, 0x80, 0x80}),
         {{{0, 0}, {12, 0}}}},
        {"ESC @ puts them back",
         bytes({ESC, '?', 'K', 3, ESC, '@', ESC, 'K', 2, 0, 0x80, 0x80}),
         {{{0, 0}, {12, 0}}}},
    });
}

// Most cases end in DOT, which shows where the head and the paper stand after the commands before
// it. DOT itself moves the head 12 units to the right, which counts when a case prints it twice on
// a line.
TEST(EscpPrint, HeadAndPaperMovement) {
    // Eight characters at 10 per inch, 576 units: the head stands exactly on the first tab stop,
    // and the HT after it must go on to the second, at 1152.
    Bytes eight_spaces(8, ' ');
    check({
        {"a space moves a tenth of an inch", text("   ") + DOT, {{{216, 0}}}},
        {"ESC M and ESC g: 12 and 15 per inch; ESC P: 10 again",
         bytes({ESC, 'M', ' ', ESC, 'g', ' ', ESC, 'P', ' '}) + DOT,
         {{{60 + 48 + 72, 0}}}},
        {"SI: condensed, 42 units; DC2 ends it; at 12 per inch 36 units",
         bytes({0x0F, ' ', 0x12, ' ', ESC, 'M', ESC, 0x0F, ' '}) + DOT,
         {{{42 + 72 + 36, 0}}}},
        {"ESC W 1, SO and ESC ! 20h double the width",
         bytes({ESC, 'W', 1, ' ', ESC, 'W', 0, 0x0E, ' ', 0x14, ESC, '!', 0x20, ' '}) + DOT,
         {{{3 * 144, 0}}}},
        {"ESC SP n: n/120 inch more after each character",
         bytes({ESC, ' ', 2, ' ', ' '}) + DOT,
         {{{2 * 84, 0}}}},
        {"LF feeds 1/6 inch and returns the head",
         DOT + bytes({0x0A}) + DOT + DOT + bytes({0x0A}) + DOT,
         {{{0, 0}, {0, 36}, {12, 36}, {0, 72}}}},
        {"CR returns the head without feeding", text("  ") + bytes({0x0D}) + DOT, {{{0, 0}}}},
        {"bands each ended by LF alone stand one below the other",
         bytes({ESC, 'A', 8}) + repeat(bytes({ESC, 'L', 2, 0, 0x80, 0x80, 0x0A}), 3),
         {row(0, 0, 6, 2) + row(24, 0, 6, 2) + row(48, 0, 6, 2)}},
        {"BS goes back a character, not past the margin",
         text("  ") + bytes({0x08, 0x08, 0x08, ' '}) + DOT,
         {{{72, 0}}}},
        {"ESC A n: n/72 inch", bytes({ESC, 'A', 8, 0x0A, 0x0A}) + DOT, {{{0, 48}}}},
        {"ESC 3 n: n/216 inch", bytes({ESC, '3', 5, 0x0A}) + DOT, {{{0, 5}}}},
        {"ESC 0, ESC 1, ESC 2: 1/8, 7/72, 1/6 inch",
         bytes({ESC, '0', 0x0A, ESC, '1', 0x0A, ESC, '2', 0x0A}) + DOT,
         {{{0, 27 + 21 + 36}}}},
        {"ESC @ restores the line spacing",
         bytes({ESC, 'A', 20, ESC, '@', 0x0A}) + DOT,
         {{{0, 36}}}},
        {"ESC J n: n/216 inch at once, the head stays",
         text(" ") + bytes({ESC, 'J', 7}) + DOT,
         {{{72, 7}}}},
        {"ESC j n: back n/216 inch", bytes({ESC, 'J', 10, ESC, 'j', 4}) + DOT, {{{0, 6}}}},
        {"HT: stops every 8 characters",
         bytes({0x09}) + DOT + bytes({0x09}) + DOT + bytes({0x0D, ESC, 'M', 0x09}) + DOT,
         {{{480, 0}, {576, 0}, {1152, 0}}}},
        {"HT from inside a tab and from a stop",
         text(" ") + bytes({0x09}) + DOT + bytes({0x0D}) + eight_spaces + bytes({0x09}) + DOT,
         {{{576, 0}, {1152, 0}}}},
        {"ESC l: the left margin in columns, for CR, LF and HT",
         bytes({ESC, 'l', 2, 0x0D}) + DOT + bytes({0x0A, 0x09}) + DOT,
         {{{144, 0}, {720, 36}}}},
        {"ESC D: own tab stops; none past the last",
         bytes({ESC, 'D', 3, 5, 0, 0x09}) + DOT + bytes({0x09}) + DOT + bytes({0x09}) + DOT,
         {{{216, 0}, {360, 0}, {372, 0}}}},
        {"ESC $: absolute, 1/60 inch; ESC \\: relative, 1/120 inch, signed",
         bytes({ESC, '$', 10, 0}) + DOT + bytes({ESC, '\\', 0xFE, 0xFF}) + DOT,
         {{{120, 0}, {120, 0}}}},
        {"ESC $ past the right margin and ESC \\ left of the left one are ignored",
         bytes({ESC, 'Q', 2, ESC, '$', 13, 0, ESC, '\\', 0xFF, 0xFF}) + DOT,
         {{{0, 0}}}},
        {"ESC f: spaces across, lines down",
         bytes({ESC, 'f', 0, 2}) + DOT + bytes({ESC, 'f', 1, 2}) + DOT,
         {{{144, 0}, {0, 72}}}},
        {"VT: a line feed with no stops set; ESC B: stops in lines",
         bytes({0x0B}) + DOT + bytes({ESC, 'B', 3, 5, 0, 0x0B}) + DOT + bytes({0x0B}) + DOT,
         {{{0, 36}, {0, 108}, {0, 180}}}},
        {"ESC ( with parameters: passed over by its length, a 0Ah inside no line feed",
         bytes({ESC, '(', 'V', 2, 0, 0x0A, 0x0A}) + DOT,
         {{{0, 0}}},
         {.extended = 1}},
        {"ESC EM takes one parameter", bytes({ESC, 25, 'R'}) + DOT, {{{0, 0}}}},
        {"settings that change no dots take their parameters",
         bytes({ESC, 'x', 0, ESC, 'k', 1,   ESC, 'U', 1, ESC, 's', 0, ESC, 'C', 66,
                ESC, 'C', 0, 11,  ESC, 'B', 'A', 'B', 0, ESC, 'e', 0, 5,   ESC, ':',
                0,   0,   0, ESC, 'R', 0,   ESC, 't', 1, ESC, 'I', 1, ESC, '8'}) +
             DOT,
         {{{0, 0}}}},
    });
}

// Faults found against independent renderers, each with its stream and the
// rule of the printer's manual it breaks.
TEST(EscpPrint, TheLineAndTheReset) {
    // One more than the 80 columns of the narrow line, so the last space is the one that has to
    // wrap.
    const Bytes spaces81(81, ' ');
    // The sheet, 10800 units, is wider than this carriage's line of 136 * 72 = 9792, so it is the
    // carriage and not the paper that ends the line.
    const PrinterSetup wide{{15 * X_PER_INCH, 11 * Y_PER_INCH}, WIDE_CARRIAGE};
    // The cases for ESC Q first set a margin of 2 columns, so that an ignored setting differs from
    // an accepted one: after the refused 81 the third of three spaces wraps, after the accepted
    // 136 on the wide carriage 135 spaces reach 9720. On A4, 5953 units wide, 82 spaces end at
    // 5904 and the 83rd would end at 5976, past the edge, so it wraps.
    check({
        // ESC @ initialises the printer: the carriage back, the column count
        // reset, the print position at the left margin, itself reset to 0.
        // ESC l 10 first took the head to 1 inch.
        {"ESC @: the head at the reset left margin (1B 6C 0A 1B 40 1B 4B 01 00 FF)",
         bytes({0x1B, 0x6C, 0x0A, 0x1B, 0x40, 0x1B, 0x4B, 0x01, 0x00, 0xFF}),
         {{{0, 0}, {0, 3}, {0, 6}, {0, 9}, {0, 12}, {0, 15}, {0, 18}, {0, 21}}}},
        {"ESC @ after text: the rest of the line from the left margin",
         text("   ") + bytes({ESC, '@'}) + DOT,
         {{{0, 0}}}},
        // A 9-pin printer's line is 8 inches, 80 columns at 10 per inch,
        // whatever the paper: a character that would pass the right margin
        // goes on the next line. 81 spaces: the 81st starts line 2, the
        // column after it is at 0.1 inch there, not at 8.1 inches on line 1.
        {"81 spaces and a column: the 81st space wraps to the next line",
         spaces81 + DOT,
         {{{72, 36}}}},
        {"80 spaces fit the line", Bytes(80, ' ') + bytes({0x0D}) + DOT, {{{0, 0}}}},
        // The wide-carriage model: 13.6 inches, 136 columns.
        {"on the wide carriage 81 spaces stay on line 1", spaces81 + DOT, {{{5832, 0}}}, {}, wide},
        {"the wide carriage's 137th space wraps", Bytes(137, ' ') + DOT, {{{72, 36}}}, {}, wide},
        // ESC Q n: the right margin n columns from the left, at most the
        // line's end (ESC Q 80 at 10 per inch on the narrow carriage, 136 on
        // the wide one); a setting out of range is ignored.
        {"ESC Q 80 on the narrow carriage", bytes({ESC, 'Q', 80}) + spaces81 + DOT, {{{72, 36}}}},
        {"ESC Q 81 on the narrow carriage is ignored",
         bytes({ESC, 'Q', 2, ESC, 'Q', 81}) + text("   ") + DOT,
         {{{72, 36}}}},
        {"ESC Q 136 on the wide carriage",
         bytes({ESC, 'Q', 2, ESC, 'Q', 136}) + Bytes(135, ' ') + DOT,
         {{{9720, 0}}},
         {},
         wide},
        {"the wide carriage on A4: the line ends at the paper's edge",
         Bytes(83, ' ') + DOT,
         {{{72, 36}}},
         {},
         {A4, WIDE_CARRIAGE}},
    });
}

// The draft font's '-' is five dots 1/60 inch apart on the fourth pin; '|' is
// seven pins high in the middle column (24 units in).
TEST(EscpPrint, Text) {
    // The fourth pin is at y 9, three steps of 3 units below the top one.
    const DotList dash = row(9, 0, 12, 5);
    // step is the distance between rows, 3 for a character of normal height; r runs over the seven
    // pins of '|'.
    auto bar = [](int x, int step) {
        DotList d;
        for (int r = 0; r < 7; ++r) d.push_back({x, r * step});
        return d;
    };
    // Glyph columns are 6 units apart at 10 per inch, 4 after ESC g and 3 when condensed; the dash
    // has its dots in alternate columns, hence 12, 8 and 6. At half height a row's offset of 3r is
    // halved and rounded down: 0, 1, 3, 4, 6, 7, 9, and a subscript adds 12. Italic moves a row at
    // y 9 by 12 units, which is why '|' has its dot there at 36 instead of 24 and the italic dash
    // of byte ADh starts at 12.
    check({
        {"a character in the draft font", text("-"), {dash}},
        {"characters 1/10 inch apart", text("--"), {dash + row(9, 72, 12, 5)}},
        {"ESC M: 1/12 inch", bytes({ESC, 'M'}) + text("--"), {dash + row(9, 60, 12, 5)}},
        {"ESC g: 1/15 inch, the columns 1/180 apart",
         bytes({ESC, 'g'}) + text("--"),
         {row(9, 0, 8, 5) + row(9, 48, 8, 5)}},
        {"SI: condensed, the columns 1/240 apart",
         bytes({0x0F}) + text("--"),
         {row(9, 0, 6, 5) + row(9, 42, 6, 5)}},
        {"ESC W 1: double width, a line across stays a line",
         bytes({ESC, 'W', 1}) + text("-"),
         {row(9, 0, 6, 18)}},
        {"ESC E: every dot again 1/240 inch right",
         bytes({ESC, 'E'}) + text("-"),
         {dash + row(9, 3, 12, 5)}},
        {"ESC G: every dot again 1/216 inch lower",
         bytes({ESC, 'G'}) + text("-"),
         {dash + row(10, 0, 12, 5)}},
        {"ESC - 1: the ninth pin under the whole cell, spaces too",
         bytes({ESC, '-', 1}) + text(" ") + bytes({ESC, '-', 0}) + text(" ") + DOT,
         {row(24, 0, 6, 12) + DotList{{144, 0}}}},
        {"ESC 4: italic, the rows above the base line lean right",
         bytes({ESC, '4'}) + text("|"),
         {{{42, 0}, {42, 3}, {36, 6}, {36, 9}, {30, 12}, {30, 15}, {24, 18}}}},
        {"ESC S 0: superscript, half as high at the top",
         bytes({ESC, 'S', 0}) + text("|"),
         {{{24, 0}, {24, 1}, {24, 3}, {24, 4}, {24, 6}, {24, 7}, {24, 9}}}},
        {"ESC S 1: subscript, half as high at the bottom; ESC T ends it",
         bytes({ESC, 'S', 1}) + text("|") + bytes({ESC, 'T', 0x0D, 0x0A}) + text("|"),
         {{{24, 12},
           {24, 13},
           {24, 15},
           {24, 16},
           {24, 18},
           {24, 19},
           {24, 21},
           {24, 36},
           {24, 39},
           {24, 42},
           {24, 45},
           {24, 48},
           {24, 51},
           {24, 54}}}},
        {"ESC ! 09h: elite and emphasized",
         bytes({ESC, '!', 0x09}) + text("--"),
         {dash + row(9, 3, 12, 5) + row(9, 60, 12, 5) + row(9, 63, 12, 5)}},
        {"a character past the right margin goes on the next line",
         bytes({ESC, 'Q', 2}) + text("---"),
         {dash + row(9, 72, 12, 5) + row(45, 0, 12, 5)}},
        {"text and graphics on one line", text("|") + DOT, {bar(24, 3) + DotList{{72, 0}}}},
        {"80h..FFh: the PC table at first (C4h a line across the cell)",
         text("\xC4"),
         {row(12, 0, 12, 6)}},
        {"ESC t 0: the italic table, A0h..FEh the italic of 20h..7Eh",
         bytes({ESC, 't', 0, 0xAD}),
         {row(9, 12, 12, 5)}},
        {"the italic table: 80h..9Fh are control codes (8Ah a line feed)",
         bytes({ESC, 't', 0}) + DOT + bytes({0x8A}) + DOT,
         {{{0, 0}, {0, 36}}}},
        {"ESC =: bit 7 of characters cleared", bytes({ESC, '=', 0xAD}), {dash}},
    });
}

// A sheet counts as a page once something has been printed before it or on it, so leading and
// trailing paper movement adds none.
TEST(EscpPrint, Pages) {
    // 216/216 inch a line feed, so the number of feeds is the number of inches down the sheet.
    Bytes one_inch = bytes({ESC, '3', 216});
    // 11 inches are 2376 units, a whole number of these one-inch lines: the eleventh feed arrives
    // exactly at the next sheet's first row.
    const PrinterSetup letter{LETTER};
    Paper placed = A4;
    // In units across, while top is in units down; the two scales differ.
    placed.left = 100;
    placed.top = 50;
    // On A4, eleven inch feeds reach 2376 and ESC J 150 then reaches 2526, the sheet's height,
    // which is row 0 of the next; the head stays at x 12, as ESC J does not return it. Across the
    // perforation the head stands at 2373: the top pin marks the first sheet and the other seven,
    // from 2376 on, rows 0 to 18 of the second. The bottom margin of ESC N is fixed at the spacing
    // in force, 2 * 36 = 72 units, so a feed to 2520 passes 2454 and skips on.
    check({
        {"a leading FF starts the sheet, no empty page", bytes({0x0C}) + DOT, {{{0, 0}}}},
        {"several FF before anything printed", bytes({0x0C, 0x0A, 0x0C, 0x0C}) + DOT, {{{0, 0}}}},
        {"FF ejects and starts at the top left",
         DOT + bytes({0x0A, 0x0C}) + DOT,
         {{{0, 0}}, {{0, 0}}}},
        {"a blank sheet between two FF is a page",
         DOT + bytes({0x0C, 0x0C}) + DOT,
         {{{0, 0}}, {}, {{0, 0}}}},
        {"a trailing FF gives no empty page", DOT + bytes({0x0C, 0x0A}), {{{0, 0}}}},
        {"a character is printed, a space is not",
         bytes({' ', 0x0C, '.', 0x0C, ' '}),
         {{{24, 15}, {24, 18}}}},
        {"Letter: the paper passing 11 inches ends the page",
         one_inch + repeat(bytes({0x0A}), 10) + DOT + bytes({0x0A}) + DOT,
         {{{0, 2160}}, {{0, 0}}},
         {},
         letter},
        {"A4: a page is 297 mm (2526 units)",
         one_inch + repeat(bytes({0x0A}), 11) + DOT + bytes({ESC, 'J', 150}) + DOT,
         {{{0, 2376}}, {{12, 0}}}},
        {"paper fed before anything printed is no page",
         one_inch + repeat(bytes({0x0A}), 12) + DOT,
         {{{0, 216}}},
         {},
         letter},
        {"pins fire across the perforation",
         one_inch + repeat(bytes({0x0A}), 10) + bytes({ESC, 'J', 213, ESC, 'K', 1, 0, 0xFF, 0x0A}) +
             DOT,
         {{{0, 2373}}, {{0, 0}, {0, 3}, {0, 6}, {0, 9}, {0, 12}, {0, 15}, {0, 18}, {0, 213}}},
         {},
         letter},
        {"dots past the paper's edge are not placed (a line longer than the sheet)",
         bytes({ESC, '$', 0xFC, 0x01, ESC, 'K', 3, 0, 0x80, 0x80, 0x80}),
         {{{6096, 0}, {6108, 0}}},
         {},
         {LETTER, WIDE_CARRIAGE}},
        {"margins: the head's first column and the top of the form on the sheet",
         DOT + bytes({0x0C}) + DOT,
         {{{100, 50}}, {{100, 50}}},
         {},
         {placed}},
        {"ESC N: a line feed into the bottom margin goes to the next form",
         bytes({ESC, 'N', 2, ESC, '3', 210}) + repeat(bytes({0x0A}), 11) + DOT + bytes({0x0A}) +
             DOT,
         {{{0, 2310}}, {{0, 0}}}},
        {"without it the line stays on the sheet",
         bytes({ESC, '3', 210}) + repeat(bytes({0x0A}), 11) + DOT + bytes({0x0A}) + DOT,
         {{{0, 2310}, {0, 2520}}}},
    });
}

// ESC l sets the left margin and takes the head there: what follows on the
// line starts at the margin, wherever the head was.
TEST(EscpPrint, LeftMarginTakesTheHead) {
    // The margin 5 columns in: X where five spaces would have put it.
    Printout x = print(bytes({ESC, '@', ESC, 'l', 5}) + text("X") + bytes({0x0D, 0x0A}));
    // Margin and spaces must give the very same dots, the X starting at 5 * 72 = 360 both ways.
    EXPECT_TRUE(x.pages.at(0).dots == print(text("     X")).pages.at(0).dots);
    // A margin set at the beginning of a line loses nothing and so leaves no note.
    EXPECT_TRUE(x.not_shown.empty());
    // The margin is the column count times the pitch: 5 columns are 360 units at 10 per inch and
    // 300 at 12. With ESC Q 4 the right margin is at 288, and ESC l 4 would put the left one on
    // the same place, so it is refused and the head stays after its two spaces, at 144.
    check({
        {"at the start of a stream", bytes({ESC, 'l', 5}) + DOT, {{{360, 0}}}},
        {"after a line return, and CR and LF return there",
         DOT + bytes({0x0D, ESC, 'l', 3}) + DOT + bytes({0x0D, 0x0A}) + DOT,
         {{{0, 0}, {216, 0}, {216, 36}}}},
        {"columns of the pitch in force (12 per inch)",
         bytes({ESC, 'M', ESC, 'l', 5}) + DOT,
         {{{300, 0}}}},
        {"after ESC $ moved the head", bytes({ESC, '$', 100, 0, ESC, 'l', 1}) + DOT, {{{72, 0}}}},
        {"not right of the right margin: ignored, the head stays",
         bytes({ESC, 'Q', 4}) + text("  ") + bytes({ESC, 'l', 4}) + DOT,
         {{{144, 0}}}},
        {"after text on the line the head goes to the margin too",
         text("  ") + DOT + bytes({ESC, 'l', 1}) + DOT,
         {{{144, 0}, {72, 0}}}},
    });
    // A printer drops what came before ESC l on its line; it is printed here, and said.
    Printout inside = print(DOT + bytes({ESC, 'l', 1}));
    // Notes are looked up by their full wording, so a changed text in the printer has to be
    // changed here too.
    EXPECT_EQ(inside.not_shown.count("ESC l inside a line, the text before it kept"), 1u);
    // The line feed alone does not clear the matter: the note counts what was printed before on
    // the stream's line, so
    EXPECT_TRUE(print(DOT + bytes({0x0A, ESC, 'l', 1})).not_shown.empty());
}

// ESC C sets the page length: a form feed goes to the top of the next form, and
// the sheets from there on are that long, one form each.
TEST(EscpPrint, PageLength) {
    // The height belongs to each sheet, since ESC C may change it between one sheet and the next.
    struct Sheet {
        int height;
        DotList dots;
    };
    struct Length {
        const char* name;
        Bytes stream;
        std::vector<Sheet> sheets;
        PrinterSetup setup{};
    };
    const Bytes inch = bytes({ESC, '3', 216});
    // Round brackets make n bytes of value 0Ah; braces would make a list of two bytes.
    auto lf = [](int n) { return Bytes(static_cast<std::size_t>(n), 0x0A); };
    // A4 with the top of the form 1/6 inch below the sheet's edge, so the first line prints at y
    // 36.
    Paper top = A4;
    top.top = 36;
    // ESC C n takes the spacing of its moment: 12 lines of 36 are 432, and seven feeds of 72 then
    // reach 504, row 72 of the next sheet. Sent 72 units down a sheet, a 2-inch form begins there
    // and the sheet becomes 72 + 432 = 504 long. With the top margin of 36, the line at 468
    // becomes a form's top, so the sheet before it ends at 468 - 36 = 432. ESC N 2 on a form of
    // 432 leaves 360, and a feed that lands on 360 already skips.
    const Length cases[] = {
        {"ESC C NUL n: n inches; FF to the next form",
         bytes({ESC, 'C', 0, 2}) + DOT + bytes({0x0C}) + DOT,
         {{432, {{0, 0}}}, {432, {{0, 0}}}}},
        {"ESC C n: n lines of the spacing then; changing the spacing leaves it",
         bytes({ESC, 'C', 12, ESC, '3', 72}) + DOT + lf(7) + DOT,
         {{432, {{0, 0}}}, {432, {{0, 72}}}}},
        {"line feeds past the form's end go on to the next sheet",
         bytes({ESC, 'C', 0, 1, ESC, '3', 72}) + DOT + lf(3) + DOT,
         {{216, {{0, 0}}}, {216, {{0, 0}}}}},
        {"the top of the form below each sheet's top edge (--margins)",
         bytes({ESC, 'C', 0, 2}) + DOT + bytes({0x0C}) + DOT,
         {{432, {{0, 36}}}, {432, {{0, 36}}}},
         {top}},
        {"below the top of the form: that line is the top of a form, on this sheet",
         DOT + lf(2) + bytes({ESC, 'C', 0, 2}) + DOT + bytes({0x0C}) + DOT,
         {{504, {{0, 0}, {0, 72}}}, {432, {{0, 0}}}}},
        {"an inch or more below: the sheet ends there, and the form's sheet follows",
         inch + DOT + lf(1) + bytes({ESC, 'C', 0, 2}) + DOT + bytes({0x0C}) + DOT,
         {{216, {{0, 0}}}, {432, {{0, 0}}}, {432, {{0, 0}}}}},
        {"the line that becomes the top of the form moves with it",
         inch + DOT + lf(2) + DOT + bytes({ESC, 'C', 0, 2, 0x0C}) + DOT,
         {{432, {{0, 36}}}, {432, {{0, 36}}}, {432, {{0, 36}}}},
         {top}},
        {"pins fire across the end of a form",
         bytes({ESC, 'C', 0, 1, ESC, '3', 210, 0x0A, ESC, 'K', 1, 0, 0xFF}),
         {{216, {{0, 210}, {0, 213}}}, {216, {{0, 0}, {0, 3}, {0, 6}, {0, 9}, {0, 12}, {0, 15}}}}},
        {"ESC C cancels the bottom margin (ESC N)",
         bytes({ESC, 'N', 2, ESC, 'C', 0, 2}) + DOT + lf(11) + DOT,
         {{432, {{0, 0}, {0, 396}}}}},
        {"ESC N set after it skips to the next form",
         bytes({ESC, 'C', 0, 2, ESC, 'N', 2}) + DOT + lf(10) + DOT,
         {{432, {{0, 0}}}, {432, {{0, 0}}}}},
        {"an ESC N of the page length or more is ignored",
         bytes({ESC, 'C', 0, 1, ESC, 'N', 6}) + DOT + lf(5) + DOT,
         {{216, {{0, 0}, {0, 180}}}}},
        {"lengths out of range are ignored: 23 or 0 inches, 128 lines, over 22 inches",
         bytes({ESC, 'C', 0, 23, ESC, 'C', 0, 0, ESC, 'C', 128, ESC, '3', 255, ESC, 'C', 127}) +
             DOT,
         {{2526, {{0, 0}}}}},
        {"under an inch: not taken", bytes({ESC, 'C', 5}) + DOT, {{2526, {{0, 0}}}}},
        {"ESC @ brings back the paper's length, at the top of a form at once",
         bytes({ESC, 'C', 0, 2}) + DOT + bytes({0x0C, ESC, '@'}) + DOT + bytes({0x0C}) + DOT,
         {{432, {{0, 0}}}, {2526, {{0, 0}}}, {2526, {{0, 0}}}}},
        {"ESC @ inside a form: from the next form on",
         bytes({ESC, 'C', 0, 2}) + DOT + bytes({0x0A, ESC, '@', 0x0C}) + DOT,
         {{432, {{0, 0}}}, {2526, {{0, 0}}}}},
    };
    for (const Length& c : cases) {
        SCOPED_TRACE(c.name);
        Printout p = print(c.stream, c.setup);
        EXPECT_EQ(p.error, "");
        std::vector<Page> expected;
        // The cases change heights but not widths, so A4's width holds for each sheet.
        for (const Sheet& sheet : c.sheets)
            expected.push_back({sheet.dots, A4.width, sheet.height});
        EXPECT_EQ(show(p.pages), show(expected));
        // show() leaves out the heights, so they are compared as lists of their own.
        std::vector<int> heights, expected_heights;
        for (const Page& page : p.pages) heights.push_back(page.height);
        for (const Sheet& sheet : c.sheets) expected_heights.push_back(sheet.height);
        EXPECT_EQ(heights, expected_heights);
        // The dots are tested against the height the sheet ended up with, which ESC C may have
        // shortened after something was printed on it.
        for (const Page& page : p.pages)
            for (Dot d : page.dots) EXPECT_LT(d.y, page.height);
    }
    // The refused length also leaves a note; its 5 lines of 36 are 180 units, under the inch of
    // 216.
    EXPECT_EQ(print(bytes({ESC, 'C', 5}) + DOT)
                  .not_shown.count("page length (ESC C) under an inch below the top margin, "
                                   "ignored"),
              1u);
}

// Read piece by piece, as the program reads a file, the stream prints as it
// does from memory; past the most that is read it stops with an error.
TEST(EscpPrint, PieceByPiece) {
    // Makes a reader that hands out the stream in pieces of random length. It holds the stream by
    // reference, so the stream has to outlive the reader; the seed makes the cuts the same on
    // every run.
    auto pieces = [](const Bytes& stream, unsigned seed) {
        return [&stream, at = std::size_t{0},
                random = std::mt19937(seed)](unsigned char* data, std::size_t size) mutable {
            // At least one byte as long as some are left, because a piece of zero bytes means the
            // end of the stream. Never more than the caller's room or what remains.
            std::size_t n = std::min({size, stream.size() - at, std::size_t{1 + random() % 9000}});
            std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), n, data);
            at += n;
            return n;
        };
    };
    // Compares what both ways of printing must agree on. The number of bytes read and the sheets
    // themselves are compared in the loop below.
    auto same = [](const Report& a, const Report& b) {
        return a.error == b.error && a.error_offset == b.error_offset &&
               a.page_count == b.page_count && a.dot_count == b.dot_count &&
               a.skipped.total() == b.skipped.total() && a.not_shown == b.not_shown &&
               a.off_paper == b.off_paper;
    };
    // Chosen to cross the edges of pieces: a whole page, one command that announces FFFFh = 65535
    // columns and so needs at least eight pieces of at most 9000 bytes, and long runs of a byte
    // that is only counted.
    std::vector<Bytes> streams = {
        testing::editor_stream([](int band, int row) { return (band * 7 + row) % 251; }),
        DOT + bytes({ESC, 'L', 0xFF, 0xFF}) + Bytes(70000, 0x81), // cut inside 128 KiB of columns
        Bytes(200000, 0) + DOT + Bytes(3, 0) + DOT + Bytes(70000, 0), // runs of NUL
    };
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 random(seed);
        Bytes s(random() % 30000);
        // Two bytes in three are drawn from 0 to 39 or from 27 to 66, which makes ESC, control
        // codes, digits and small counts frequent; the third may be anything.
        for (unsigned char& b : s)
            b = random() % 3 ? static_cast<unsigned char>(random() % 40 + (random() % 2 ? 0 : 0x1B))
                             : static_cast<unsigned char>(random());
        streams.push_back(s);
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& s = streams[i];
        std::vector<Page> whole, read;
        Report a = print(s, {}, [&](Page&& p) { whole.push_back(std::move(p)); });
        // The limit lies ten bytes past the end, so it must not be met and the two reports can be
        // compared in full.
        Report b = print(pieces(s, static_cast<unsigned>(i)), s.size() + 10, {},
                         [&](Page&& p) { read.push_back(std::move(p)); });
        EXPECT_TRUE(same(a, b)) << a.error << " / " << b.error;
        EXPECT_EQ(show(whole), show(read));
        // The reader was emptied, also when the stream ended inside a command.
        EXPECT_EQ(b.bytes, s.size());
        EXPECT_FALSE(b.at_limit);
        EXPECT_EQ(a.skipped.control, b.skipped.control);
    }
    // A run of NULs is counted byte by byte, 200000 before the dot and 3 after it.
    EXPECT_EQ(print(Bytes(200000, 0) + DOT + Bytes(3, 0)).skipped.control, 200003);

    struct Limit {
        const char* name;
        Bytes stream;
        std::size_t max;
        // Where the command begins that the limit cut off, or the limit itself when it falls
        // between two commands.
        std::size_t offset;
        DotList dots;
    };
    // DOT is 5 bytes long. With a limit of 5 the first is whole and the error stands at 5, where
    // the second would begin; a limit of 7 cuts the second, and the error is again at 5, its ESC.
    // In the graphics case 4 bytes of command and 2 columns fit into 6, so two of the three dots
    // are placed.
    const Limit limits[] = {
        {"at a command's end", DOT + DOT, 5, 5, {{0, 0}}},
        {"inside a command", DOT + DOT, 7, 5, {{0, 0}}},
        {"inside graphics: the columns that came",
         bytes({ESC, 'K', 3, 0, 0x80, 0x80, 0x80}),
         6,
         0,
         {{0, 0}, {12, 0}}},
    };
    for (const Limit& c : limits) {
        SCOPED_TRACE(c.name);
        // Used only to collect the sheets; the outcome is in the Report.
        Printout p;
        Report r = print(pieces(c.stream, 1), c.max, {},
                         [&](Page&& page) { p.pages.push_back(std::move(page)); });
        EXPECT_EQ(r.error, "the stream is longer than the " + std::to_string(c.max) +
                               " bytes the printer reads");
        EXPECT_EQ(r.error_offset, c.offset);
        EXPECT_TRUE(r.at_limit);
        EXPECT_EQ(r.bytes, c.max);
        EXPECT_EQ(show(p.pages), show({{c.dots}}));
    }
    // Exactly the most is no error.
    EXPECT_EQ(print(pieces(DOT, 1), DOT.size(), {}, [](Page&&) {}).error, "");
    // An endless stream of bytes that print nothing ends at the most, holding
    // no more than a piece of it.
    Report endless = print(
        [](unsigned char* data, std::size_t size) {
            // Fills all the room it is given and never returns 0, so nothing but the limit can end
            // this stream.
            std::fill_n(data, size, 0);
            return size;
        },
        std::size_t{1} << 22, {}, [](Page&&) {});
    EXPECT_TRUE(endless.at_limit);
    EXPECT_EQ(endless.page_count, 0u);
    // Every byte read is a NUL and is counted as a control byte, 4194304 in all, and none of them
    // starts a sheet.
    EXPECT_EQ(endless.skipped.control, 1 << 22);
    EXPECT_EQ(endless.error_offset, std::size_t{1} << 22);
}

// Paper given to the library as it comes is taken into the sizes the printer
// takes: no endless feed on a sheet of no length.
TEST(EscpPrint, PaperOfNoSize) {
    // Width 0, height 0, left -5 and top 900 each lie outside what a sheet can have. With a height
    // of 216 the form starts at 215; ten feeds of 36 lead to 575, which is on the third sheet, as
    // two sheets end at 432.
    Printout p = print(DOT + repeat(bytes({0x0A}), 10) + DOT, {Paper{0, 0, -5, 900}});
    // The form starts at the sheet's last unit; ten lines are 1 2/3 sheets.
    ASSERT_EQ(p.pages.size(), 3u);
    EXPECT_EQ(p.pages[0].height, MIN_PAPER);
    // One dot on the first sheet and one on the third; the sheet between them is blank.
    EXPECT_EQ(p.dots(), 2); // on a sheet one unit wide
}

// Feeds, returns, spaces and tabs move the head or the paper but fire no pin, so there is neither
// a sheet nor an error.
TEST(EscpPrint, NothingPrinted) {
    for (const Bytes& s : {bytes({0x0C}), bytes({0x0A, 0x0D, 0x0C, 0x0A}), bytes({' ', 0x09})}) {
        Printout p = print(s);
        EXPECT_EQ(p.error, "");
        EXPECT_TRUE(p.pages.empty()) << show(p.pages);
    }
}

TEST(EscpPrint, SkippedAndCounted) {
    struct Skip {
        const char* name;
        Bytes stream;
        // Counters a case does not name are zero, and the loop checks all five, so a byte counted
        // under two headings fails.
        Skipped expected;
    };
    // The number of bytes passed over must match the command: 2 columns of 3 bytes in the 24-dot
    // mode, 2 of one byte in ESC * 9, and 1 of two bytes in ESC ^ 8. The 0Ah after ESC is used up
    // as the unknown command's letter and does not feed the paper.
    const Skip cases[] = {
        {"control bytes", bytes({0x00, 0x07, 0x10, 0x7F}), {.control = 4}},
        {"ESC and an unknown byte, which is not a character",
         bytes({ESC, 'z', ESC, 0x0A}),
         {.escape = 2}},
        {"24-dot graphics: three bytes a column, passed over",
         bytes({ESC, '*', 39, 2, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}),
         {.graphics = 1}},
        {"an unknown 8-dot mode: one byte a column, passed over",
         bytes({ESC, '*', 9, 2, 0, 0x80, 0x80, ESC, '^', 8, 1, 0, 0x80, 0x80}),
         {.graphics = 2}},
        {"ESC ( commands, whatever their parameters",
         bytes({ESC, '(', 'U', 1, 0, 10, ESC, '(', '-', 3, 0, 1, 1, 1}),
         {.extended = 2}},
    };
    for (const Skip& c : cases) {
        SCOPED_TRACE(c.name);
        // The DOT at the end is the probe for the length skipped: a byte too few or too many would
        // move it, or turn it into something else.
        Printout p = print(c.stream + DOT);
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.skipped.control, c.expected.control);
        EXPECT_EQ(p.skipped.no_glyph, c.expected.no_glyph);
        EXPECT_EQ(p.skipped.escape, c.expected.escape);
        EXPECT_EQ(p.skipped.graphics, c.expected.graphics);
        EXPECT_EQ(p.skipped.extended, c.expected.extended);
        // Nothing skipped moved the head or the paper.
        EXPECT_EQ(show(p.pages), show({{{{0, 0}}}}));
    }
    // A character without a glyph takes its cell and is counted.
    Printout p = print(bytes({ESC, '6', ESC, 't', 0, 0x85, 0x9E, ' '}) + DOT);
    EXPECT_EQ(p.skipped.no_glyph, 2);
    // Two characters without a glyph and one space take three cells of 72 units, so the dot is at
    // 216.
    EXPECT_EQ(show(p.pages), show({{{{216, 0}}}}));
}

TEST(EscpPrint, Summary) {
    EXPECT_EQ(summary(print(DOT)), "1 page, 1 dot; skipped: 0");
    // ESC K with the columns C0h and 80h gives three dots, and the DOT after the form feed the
    // fourth. Unknown commands are grouped by their byte, with a count where one came more than
    // once.
    EXPECT_EQ(summary(print(bytes({0x00, 0x00, ESC, 'z', ESC, 'z', ESC, 0x90, ESC, 'K', 2, 0, 0xC0,
                                   0x80, 0x0C}) +
                            DOT)),
              "2 pages, 4 dots; skipped: 5 (2 control bytes, 3 unknown ESC commands (ESC 90h, "
              "ESC z x2))");
    // ESC $ with 01F0h, 496/60 inch, puts the head at 5952, the last unit of the A4 sheet of 5953:
    // the first dot lands and the second, at 5964, is off the paper. In the check after this one
    // the head is at 5748 and the narrow line ends at 5760, so three of four columns are past the
    // line though still over the sheet.
    EXPECT_EQ(
        summary(print(bytes({ESC, '*', 32, 0,   0,   ESC, '(', 'V', 0, 0,   ESC, 't',  0,   0xFF,
                             ESC, 'x', 1,  ESC, 'C', 66,  ESC, 'x', 1, ESC, '$', 0xF0, 0x01}) +
                          DOT + DOT,
                      {A4, WIDE_CARRIAGE})),
        "1 page, 1 dot; skipped: 3 (1 character without a glyph, 1 graphics command in an "
        "undrawn mode, 1 ESC ( command (ESC ( V)); not shown: letter quality, printed in "
        "draft x2; 1 dot off the paper");
    // the 8-inch line ends before the sheet does
    EXPECT_EQ(summary(print(bytes({ESC, '$', 0xDF, 0x01, ESC, 'K', 4, 0, 0x80, 0x80, 0x80, 0x80}))),
              "1 page, 1 dot; skipped: 0; 3 dots past the end of the line");
}

// The error of a cut stream names the command and, for graphics, how much was announced and how
// much came.
TEST(EscpPrint, CutStreams) {
    struct Broken {
        Bytes stream;
        // The place of the command's ESC, not the place where the bytes ran out.
        std::size_t offset;
        const char* message;
    };
    // The bytes announced are columns times bytes a column: ESC * 32 with 2 columns needs 6, ESC ^
    // with 2 columns needs 4, and a count of 0, 1 is 256. ESC D needs the 0 that closes its list,
    // so a list without it is cut as well.
    const Broken cases[] = {
        {bytes({'A', ESC}), 1, "truncated ESC command: the stream ends inside it"},
        {bytes({'A', 'B', ESC, 'K', 5, 0, 1, 2}), 2,
         "truncated ESC K: 5 column bytes announced, only 2 follow"},
        {bytes({ESC, 'L', 5}), 0, "truncated ESC L: the stream ends inside it"},
        {bytes({ESC, 'Y', 1, 0}), 0, "truncated ESC Y: 1 column bytes announced, only 0 follow"},
        {bytes({ESC, 'Z', 0, 1, 0}), 0,
         "truncated ESC Z: 256 column bytes announced, only 1 follow"},
        {bytes({ESC, '*', 1}), 0, "truncated ESC *: the stream ends inside it"},
        {bytes({ESC, '*'}), 0, "truncated ESC *: the stream ends inside it"},
        {bytes({ESC, '*', 32, 2, 0, 1, 2, 3, 4, 5}), 0,
         "truncated ESC *: 6 column bytes announced, only 5 follow"},
        {bytes({ESC, '^', 0, 2, 0, 1, 2, 3}), 0,
         "truncated ESC ^: 4 column bytes announced, only 3 follow"},
        {bytes({0x0A, ESC, 'A'}), 1, "truncated ESC A: the stream ends inside it"},
        {bytes({ESC, '3'}), 0, "truncated ESC 3: the stream ends inside it"},
        {bytes({ESC, 'J'}), 0, "truncated ESC J: the stream ends inside it"},
        {bytes({ESC, 'C', 0}), 0, "truncated ESC C: the stream ends inside it"},
        {bytes({ESC, '$', 1}), 0, "truncated ESC $: the stream ends inside it"},
        {bytes({ESC, 'D', 8, 16}), 0, "truncated ESC D: the stream ends inside it"},
        {bytes({ESC, 'k'}), 0, "truncated ESC k: the stream ends inside it"},
        {bytes({ESC, '(', 'V', 4, 0, 1}), 0, "truncated ESC ( V: the stream ends inside it"},
        {bytes({ESC, '&', 0, 'A', 'B', 1}), 0, "truncated ESC &: the stream ends inside it"},
    };
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.message);
        Printout p = print(c.stream);
        EXPECT_EQ(p.error, c.message) << show(p.pages);
        EXPECT_EQ(p.error_offset, c.offset);
    }
    // What came before is printed, and of a band cut short the columns that came.
    Printout p = print(DOT + bytes({0x0A, 0x0C}) + DOT + bytes({ESC, 'L', 9, 0, 0x80, 0x01}));
    // The second sheet has DOT at x 0 and then two of the nine columns announced, at 12 and 18;
    // the byte 01h is the bottom pin, y 21.
    EXPECT_EQ(show(p.pages), show({{{{0, 0}}}, {{{0, 0}, {12, 0}, {18, 21}}}}));
}

TEST(EscpPrint, OutOfPaper) {
    // Each form feed ejects one sheet, the first of them the sheet with the dot. After 10000 of
    // them the paper is used up, and the error stands at the next byte, 5 + 10000; the DOT at the
    // end is not printed.
    Printout p = print(DOT + Bytes(MAX_SHEETS + 5, 0x0C) + DOT);
    EXPECT_EQ(p.pages.size(), MAX_SHEETS);
    EXPECT_EQ(p.error, "out of paper after 10000 sheets");
    EXPECT_TRUE(p.at_limit);
    EXPECT_EQ(p.error_offset, DOT.size() + MAX_SHEETS);
}

// The editor's page with the job cancelled in its fourth band: the first three
// bands, then the columns of the fourth that came.
TEST(EscpPrint, CancelledEditorPage) {
    // One pin for each screen row, one lower with each row and each band, so a shifted band or
    // column changes the dots.
    auto pins = [](int band, int row) { return 0x80 >> ((band + row) % 8); };
    Bytes whole = testing::editor_stream(pins);
    // The stream has 9 bytes before the bands and 825 a band: 5 of tab and command, 818 columns, 2
    // to end it. The fourth band starts at 9 + 3 * 825 = 2484 with its tab, its ESC is at 2485 and
    // its columns begin at 2489, which leaves 3000 - 2489 = 511 of them.
    Bytes cut(whole.begin(), whole.begin() + 3000);
    Printout p = print(cut);
    EXPECT_EQ(p.error, "truncated ESC L: 818 column bytes announced, only 511 follow");
    EXPECT_EQ(p.error_offset, 2485u);
    ASSERT_EQ(p.pages.size(), 1u);
    Dots expected;
    // The tab puts the first column at 576, and the four line feeds before ESC A put the first
    // band at 4 * 36 = 144; the bands follow every 24 units. column / 2 is the screen row, as each
    // is sent twice.
    for (int band = 0; band < 4; ++band)
        for (int column = 0; column < (band < 3 ? 818 : 511); ++column)
            expected.insert({576 + 6 * column, 144 + 24 * band + 3 * ((band + column / 2) % 8)});
    EXPECT_TRUE(p.pages[0].dots == expected);
}

// A job cancelled in the editor (7Fh where a column pair would begin) is
// named wherever it stands in the file: finished with blank columns, the
// next job prints whole after it; in a file from before cancels were
// finished, the next job became the cut command's columns.
TEST(EscpPrint, CutJobsAreNamed) {
    auto pins = [](int band, int row) { return 0x80 >> ((band + row) % 8); };
    const Bytes whole = testing::editor_stream(pins);
    // 2489 is the first column byte of the fourth band. 510 is even, so the 7Fh stands where a new
    // pair would begin, which is part of how a cancel is told from picture data.
    const std::size_t at = 2489 + 510; // in the fourth band's columns, at a pair
    const Bytes before(whole.begin(), whole.begin() + static_cast<long>(at));
    // 510 columns, the 7Fh and 307 blanks make up the 818 announced, so the command is complete
    // and the next job is read from its own first byte.
    const Bytes filled = before + bytes({0x7F}) + Bytes(818 - 511, 0);
    struct Case {
        const char* name;
        Bytes stream;
        std::size_t pages;
        std::string cut; // "" none
    };
    const std::string blank = "ESC L cut after 510 of its 818 column bytes, the rest blank";
    // Where the columns were not filled up, the command still wants 307 bytes after the 7Fh and
    // takes them from the next job, its opening form feed included; that is why the two jobs give
    // one sheet there. The last two cases hold a 7Fh that must not be taken for a cancel.
    const Case cases[] = {
        {"cut and finished, then the next job", filled + whole, 2, blank},
        {"cut and finished at the end of the file", filled, 1, blank},
        {"cut before cancels were finished, then the next job", before + bytes({0x7F}) + whole, 1,
         "ESC L cut after 510 of its 818 column bytes; the next job, from byte 3000, was read "
         "as the rest of them and prints wrong (a printer file from before cancels were "
         "finished)"},
        {"the whole job twice", whole + whole, 2, ""},
        {"a picture's last column 7Fh, the band ended as usual",
         bytes({ESC, 'L', 4, 0, 0x80, 0x80, 0x7F, 0, 0x0D, 0x0A, 0x0C}) + DOT, 2, ""},
        {"7Fh and blanks at an odd place", bytes({ESC, 'L', 3, 0, 0x80, 0x7F, 0}), 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Printout p = print(c.stream);
        EXPECT_EQ(p.error, "");
        ASSERT_EQ(p.pages.size(), c.pages);
        ASSERT_EQ(p.cuts.size(), c.cut.empty() ? 0u : 1u);
        if (!c.cut.empty()) {
            // The place of the 7Fh itself, not of the ESC L it cut short.
            EXPECT_EQ(p.cuts[0].offset, at);
            EXPECT_EQ(p.cuts[0].what, c.cut);
        }
    }
    // after a finished cut the next job's sheet is as it is after a whole job
    EXPECT_TRUE(print(filled + whole).pages[1].dots == print(whole + whole).pages[1].dots);
    // and the cut one holds what came before the cancel, and the 7Fh column
    Printout cut = print(filled);
    // One dot for each column that came, 818 in each of three bands and 510 in the fourth, and
    // seven for the byte 7Fh, which has every bit but the top one.
    EXPECT_EQ(cut.pages[0].dots.size(), 3 * 818 + 510 + 7u);
}

// Random bytes, some of them drawn from the commands so that parameters and
// graphics data get exercised: never a crash, every dot on its sheet, and the
// interpreter always moves forward.
TEST(EscpPrint, RandomStreams) {
    // ESC is listed four times, which makes it likelier that letters and counts after it are read
    // as a command and its parameters.
    const Bytes common =
        bytes({ESC,  ESC,  ESC, ESC,  'K', 'L',  'Y',  'Z',  '*',  '^', 'A', 'J',  'j', '3', 'D',
               'B',  'C',  '$', '\\', 'l', 0x0A, 0x0C, 0x0D, 0x09, 0,   1,   2,    3,   32,  0x7F,
               0x80, 0xFF, '(', '?',  '!', 'W',  0x0E, 0x0F, 'Q',  'N', 't', 0xC4, 'S', '-'});
    long printed = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        // Many short streams that end inside commands, then from seed 200 on long ones that reach
        // several sheets or wide graphics.
        std::size_t length = random() % (seed < 200 ? 64 : 20000);
        Bytes s(length);
        for (unsigned char& b : s)
            b = random() % 2 ? common[random() % common.size()]
                             : static_cast<unsigned char>(random());
        Printout p = print(s);
        // An error has to point at a byte of the stream, so an empty stream may not give one at
        // all. The seed in the message is enough to build the same stream again.
        EXPECT_TRUE(p.error.empty() || p.error_offset < s.size()) << seed;
        for (const Page& page : p.pages) {
            // Sheets an inch to 24 inches long, whatever ESC C asked for.
            ASSERT_TRUE(page.height >= MIN_PAPER && page.height <= MAX_PAPER_HEIGHT)
                << "seed " << seed << ": a sheet " << page.height << " long";
            for (Dot d : page.dots) {
                ASSERT_TRUE(d.x >= 0 && d.x < page.width && d.y >= 0 && d.y < page.height)
                    << "seed " << seed << ": (" << d.x << "," << d.y << ")";
            }
        }
        EXPECT_FALSE(summary(p).empty());
        printed += p.dots();
    }
    EXPECT_GT(printed, 0); // the streams did reach the pins
}

// The same on other paper: small sheets, the head's column and the top of the
// form half way across and down, where ESC C lengths meet a top margin.
TEST(EscpPrint, RandomStreamsOnOtherPaper) {
    // Weighted towards ESC C with small lengths, paper movement both ways and margins, the
    // commands that decide where sheets begin and end.
    const Bytes common = bytes({ESC, ESC, ESC, 'C',  'C',  0,    1,   12, 'K',  'j', 'J',
                                '@', 'N', 'l', 0x0A, 0x0C, 0x0B, 'B', 3,  0x80, 0xFF});
    // Width, height, left and top: the smallest sheet, A4 with its origin in the middle, and the
    // widest sheet at a height of 3 inches.
    const Paper papers[] = {{X_PER_INCH, MIN_PAPER, 0, MIN_PAPER / 2},
                            {A4.width, A4.height, A4.width / 2, A4.height / 2},
                            {MAX_PAPER_WIDTH, 3 * Y_PER_INCH, 0, 3 * Y_PER_INCH / 2}};
    for (unsigned seed = 1; seed <= 150; ++seed) {
        std::mt19937 random(seed);
        Bytes s(random() % 4000);
        for (unsigned char& b : s)
            b = random() % 3 ? common[random() % common.size()]
                             : static_cast<unsigned char>(random());
        // The seeds go round the three papers, 50 streams for each.
        const Paper& paper = papers[seed % 3];
        Printout p = print(s, {paper});
        for (const Page& page : p.pages) {
            ASSERT_TRUE(page.height >= MIN_PAPER && page.height <= MAX_PAPER_HEIGHT)
                << "seed " << seed << ": a sheet " << page.height << " long";
            // ESC C may change a sheet's height, but its width stays that of the paper loaded.
            ASSERT_EQ(page.width, paper.width);
            for (Dot d : page.dots)
                ASSERT_TRUE(d.x >= 0 && d.x < page.width && d.y >= 0 && d.y < page.height)
                    << "seed " << seed << ": (" << d.x << "," << d.y << ")";
        }
    }
}

TEST(EscpPrint, EditorPage) {
    // Screen row r of band b lights pin (b + r) % 8.
    auto pin = [](int band, int row) { return (band + row) % 8; };
    Bytes s = testing::editor_stream([&](int band, int row) { return 0x80 >> pin(band, row); });
    // 9 bytes before the bands and 79 bands of 825. A change to editor_stream that alters its
    // layout is caught here, before the positions below are compared.
    ASSERT_EQ(s.size(), 65184u);
    Printout p = print(s);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.skipped.total(), 0);
    ASSERT_EQ(p.pages.size(), 1u);
    DotList expected;
    // The lowest dot is at 144 + 24 * 78 + 21 = 2037 and the rightmost at 576 + 6 * 817 = 5478, so
    // the picture also fits on Letter paper, 6120 by 2376 units.
    for (int band = 0; band < testing::BANDS; ++band)
        for (int column = 0; column < 2 * testing::BAND_ROWS; ++column)
            expected.push_back({576 + 6 * column, 4 * 36 + 24 * band + 3 * pin(band, column / 2)});
    EXPECT_TRUE(p.pages[0].dots == expected);

    // Two jobs in the file: the second one's FF ejects the first page.
    EXPECT_EQ(print(s + s).pages.size(), 2u);
    // On Letter paper the same dots.
    EXPECT_TRUE(print(s, {LETTER}).pages[0].dots == expected);
}

// The sheets are handed over one by one, each once nothing more can land on it.
TEST(EscpPrint, SheetsHandedOverInTurn) {
    std::vector<std::size_t> sizes;
    // The second of the two form feeds in a row hands over a blank sheet, hence the 0 among the
    // sizes, and the last sheet comes at the end of the stream without a form feed.
    Report r = print(DOT + bytes({0x0C}) + DOT + DOT + bytes({0x0C, 0x0C}) + DOT, {},
                     [&](Page&& page) { sizes.push_back(page.dots.size()); });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 0, 1}));
    // The Report keeps the totals, because the sheets themselves have gone to the callback.
    EXPECT_EQ(r.page_count, 4u);
    EXPECT_EQ(r.dot_count, 4);
}

// The font: every glyph keeps to its cell, and no row has dots in two
// neighbouring columns, which the pins could not fire at draft speed.
TEST(EscpDraft, GlyphsFitThePins) {
    int glyphs = 0;
    for (int code = 0; code < 256; ++code) {
        const draft::Glyph* g = draft::glyph(static_cast<unsigned char>(code));
        if (!g) continue;
        ++glyphs;
        for (int r = 0; r < draft::ROWS; ++r) {
            std::uint16_t bits = g->rows[static_cast<std::size_t>(r)];
            // A pattern shifted by one and joined with itself keeps a bit only where two
            // neighbours are set: 0110 & 0011 gives 0010, while 0101 & 0010 gives 0.
            EXPECT_EQ(bits & (bits >> 1), 0) << "code " << code << " row " << r;
            // Bits from COLUMNS upwards would lie outside the cell and must be clear.
            EXPECT_EQ(bits >> draft::COLUMNS, 0) << "code " << code;
        }
    }
    // Every code from 20h to 7Eh needs an entry, the space too; a null there would be counted as a
    // character without a glyph.
    for (int code = 0x20; code < 0x7F; ++code)
        EXPECT_NE(draft::glyph(static_cast<unsigned char>(code)), nullptr) << code;
    EXPECT_EQ(draft::glyph(0x0A), nullptr);
    // Shows that the loop looked at real glyphs and did not pass because the table gave none.
    EXPECT_GT(glyphs, 200);
}

// Pixels are units times dpi over 720 across and over 216 down, rounded to the nearest: 6120 * 75
// / 720 is 637.5 and gives 638. A Page made without sizes is A4, 5953 by 2526 units.
TEST(EscpRender, Sizes) {
    Page letter{{}, LETTER.width, LETTER.height};
    EXPECT_EQ(image_width(letter, 144), 1224);
    EXPECT_EQ(image_height(letter, 144), 1584);
    EXPECT_EQ(image_width(letter, 75), 638); // 637.5
    EXPECT_EQ(image_height(letter, 75), 825);
    Page a4;
    EXPECT_EQ(image_width(a4, 144), 1191);
    EXPECT_EQ(image_height(a4, 144), 1684);
}

TEST(EscpRender, PngNames) {
    using Names = std::vector<std::string>;
    // A single page keeps the name as given; with more, the number goes before the extension, or
    // at the end where there is none.
    EXPECT_EQ(png_names("out.png", 1), Names{"out.png"});
    EXPECT_EQ(png_names("d/out.png", 3), (Names{"d/out-1.png", "d/out-2.png", "d/out-3.png"}));
    EXPECT_EQ(png_names("out", 2), (Names{"out-1", "out-2"}));
}

TEST(EscpRender, Raster) {
    // At 144 dpi a dot is 2 pixels across: a 2x2 square around its centre, or
    // the one pixel whose centre it covers at the sheet's corner.
    Page page{{{720, 216}, {0, 0}}};
    std::vector<unsigned char> image = raster(page, 144);
    const int width = image_width(page, 144);
    int black = 0;
    for (unsigned char v : image) black += v == 0;
    // Four pixels for the dot in the middle and one for the dot at the corner. The first is
    // centred at 144 pixels both ways, on the border between pixels 143 and 144.
    EXPECT_EQ(black, 5);
    // The image is one byte a pixel, row after row from the top, 0 for black and 255 for white.
    auto at = [&](int x, int y) { return image[static_cast<std::size_t>(y * width + x)]; };
    EXPECT_EQ(at(0, 0), 0);
    for (int y : {143, 144})
        for (int x : {143, 144}) EXPECT_EQ(at(x, y), 0) << x << "," << y;

    // Smaller than a pixel: the pixel holding the centre.
    image = raster(Page{{{72, 0}}}, 10);
    // 72 units are a tenth of an inch, exactly 1 pixel at 10 dpi, so the centre falls into the
    // second pixel and not the first.
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[0], 255);

    // A sheet a form long (ESC C) whose height is no whole number of pixels:
    // 226/216 inch is 10 rows at 10 dpi, and a dot below the tenth row's end
    // shows in it.
    Page form{{{0, 225}}, A4.width, 226};
    image = raster(form, 10);
    ASSERT_EQ(image_height(form, 10), 10);
    // The first pixel of row 9, the last one: y 225 works out at 10.4 rows and has to be kept
    // inside the image.
    EXPECT_EQ(image[static_cast<std::size_t>(9 * image_width(form, 10))], 0);
}

TEST(EscpRender, PdfPages) {
    std::string pdf;
    // The document is handed out in pieces through the callback, here gathered into one string;
    // the flag asks for turned pages.
    Pdf doc([&](std::string_view b) { pdf += b; }, true);
    doc.add(Page{{{0, 0}, {10, 3}}});
    doc.add(Page{{}, LETTER.width, LETTER.height});
    doc.finish();
    // rfind with position 0 looks at the start of the string only, so this tests that the text
    // begins with the header.
    EXPECT_EQ(pdf.rfind("%PDF-1.4\n", 0), 0u);
    // PDF points are 72 to the inch, so 10 units across and 3 down make one: 5953 gives 595.3 and
    // 2526 gives 842. Each page has its own box, as sheets may differ in size.
    EXPECT_NE(pdf.find("/MediaBox [0 0 595.3 842] /Rotate 270"), std::string::npos);
    EXPECT_NE(pdf.find("/MediaBox [0 0 612 792] /Rotate 270"), std::string::npos);
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos);
    // The end marker is written by finish(), so a document is complete only after that call.
    EXPECT_EQ(pdf.substr(pdf.size() - 6), "%%EOF\n");
    std::string plain;
    Pdf unturned([&](std::string_view b) { plain += b; }, false);
    unturned.add(Page{});
    unturned.finish();
    EXPECT_EQ(plain.find("/Rotate"), std::string::npos);
    // Nothing written before the first page.
    std::string none;
    Pdf empty([&](std::string_view b) { none += b; }, false);
    EXPECT_EQ(none, "");
}

} // namespace
} // namespace tolu::escp
