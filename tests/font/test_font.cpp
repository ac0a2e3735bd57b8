// SPDX-License-Identifier: GPL-3.0-or-later
// The font compiler (source, binary files, layout, the tolu-font program) and
// acceptance checks on the real font, fonts/tolu-font.txt.
#include "font.h"
#include "render.h"
#include "temp_dir.h"

#include "io/png.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tolu::font {
namespace {

namespace fs = std::filesystem;

using e2e::TempDir;

// "n007", "g123": a prefix and three digits.
std::string numbered(char prefix, int n) {
    // The padding is 3 minus the digit count: 7 gives "7", two zeros and so n007. n must stay
    // within 0..999, because with four digits the unsigned subtraction wraps round to a huge
    // length. The callers pass glyph numbers and codes, which end at 158.
    std::string digits = std::to_string(n);
    return prefix + std::string(3 - digits.size(), '0') + digits;
}

// A complete, valid source: glyph n is named nNNN, 1 px wide, ink on its top
// row; code c draws glyph c in both scripts. A glyph or a code can be left out.
std::string base_source(int omit_glyph = -1, int omit_code = -1) {
    std::string s = "# test font\n";
    for (int n = 0; n < NGLYPHS; ++n) {
        if (n == omit_glyph) continue;
        // A glyph takes eleven lines: its header, the inked row written here and nine blank rows
        // from the loop below.
        s += "glyph " + std::to_string(n) + " " + numbered('n', n) + " width 1\n|#|\n";
        for (int r = 1; r < GLYPHROWS; ++r) s += "|.|\n";
    }
    // A code names the glyph of its own number, so leaving out a glyph from 33 to 126 would also
    // break a key line. The tests leave out 5 or 158, which no key names, and so keep to one fault
    // at a time.
    for (int c = FIRSTCODE; c <= LASTCODE; ++c)
        if (c != omit_code)
            s +=
                "key " + std::to_string(c) + " " + numbered('n', c) + " " + numbered('n', c) + "\n";
    return s;
}

// Counts line ends, which equals the number of the last line as long as the text ends in a
// newline, as the sources built here do.
int line_count(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Makes n copies of a row, blank and 1 px wide by default. Too few or too many rows for a glyph
// are made by changing n alone.
std::string rows(int n, const std::string& row = "|.|") {
    std::string s;
    for (int i = 0; i < n; ++i) s += row + "\n";
    return s;
}

// --- source and binary form ---------------------------------------------

TEST(FontFiles, CompileDecodeCompileIsByteIdentical) {
    TempDir dir;
    // The added compose line makes sure that at least one source has a sequence to carry through,
    // whatever the real font holds.
    std::string small = dir.write("small.txt", base_source() + "compose U+0D4C n001 n002\n");
    for (const std::string& source : {std::string(TOLU_FONT_SOURCE), small}) {
        // Kept as the reference for names, Unicode and compose lines, which the comparison of the
        // binary files alone would not cover.
        Font original = read_source(source);
        compile(source, dir.file("a.fnt"), dir.file("a.ref"));
        std::string fnt = read_file(dir.file("a.fnt")), ref = read_file(dir.file("a.ref"));
        // The binary files hold widths, rows and glyph numbers but no names. Decoding without a
        // source must therefore make up names such as g005 and leave out Unicode and compose
        // lines, while decoding with the source must bring them all back. In both cases the second
        // compile has to give the same bytes.
        for (bool with_names : {false, true}) {
            SCOPED_TRACE(source + (with_names ? ", names from the source" : ", generated names"));
            decode(dir.file("a.fnt"), dir.file("a.ref"), dir.file("back.txt"),
                   with_names ? source : "");
            compile(dir.file("back.txt"), dir.file("b.fnt"), dir.file("b.ref"));
            EXPECT_EQ(read_file(dir.file("b.fnt")), fnt);
            EXPECT_EQ(read_file(dir.file("b.ref")), ref);
            Font back = read_source(dir.file("back.txt"));
            for (std::size_t n = 0; n < NGLYPHS; ++n) {
                const Glyph& g = original.glyphs[n];
                EXPECT_EQ(back.glyphs[n].name,
                          with_names ? g.name : numbered('g', static_cast<int>(n)));
                EXPECT_EQ(back.glyphs[n].unicode, with_names ? g.unicode : U"");
            }
            // This one is an ASSERT because the loop below uses the same index in both lists, and
            // a longer decoded list would read past the end of the original.
            ASSERT_EQ(back.composes.size(), with_names ? original.composes.size() : 0u);
            for (std::size_t i = 0; i < back.composes.size(); ++i) {
                EXPECT_EQ(back.composes[i].unicode, original.composes[i].unicode);
                EXPECT_EQ(back.composes[i].glyphs, original.composes[i].glyphs);
            }
        }
    }
}

// Pins the file format byte by byte, so that a writer and a reader which are wrong in the same way
// cannot agree unnoticed. A glyph is 22 bytes: a two-byte width and ten two-byte rows.
TEST(FontFiles, BinaryLayoutIsLittleEndianRowsTopFirst) {
    // Glyph 5 is as wide as a glyph may be, so its last row sets both the highest and the lowest
    // bit. Its first two rows are shorter than the width, and the missing columns count as blank.
    // Code 65 gets two different glyphs to show which script comes first in the entry.
    std::string source = base_source(5, 65) + "glyph 5 known width 16\n|#|\n|.#|\n" + rows(7) +
                         "|#..............#|\nkey 65 n066 n130\n";
    Font font = parse(source, "known.txt");
    std::string fnt = fnt_bytes(font), ref = ref_bytes(font);
    // 159 glyphs of 22 bytes make 3498, and 94 codes of 4 bytes make 376. The sizes are asserted
    // first because the slices taken below would otherwise run past the end of a short string.
    ASSERT_EQ(fnt.size(), 3498u);
    ASSERT_EQ(ref.size(), 376u);
    auto bytes = [](const std::string& s, std::size_t at, std::size_t n) {
        return std::vector<unsigned char>(s.begin() + static_cast<long>(at),
                                          s.begin() + static_cast<long>(at + n));
    };
    // Starting from zeros also checks the bytes not set below: the high byte of the width, the low
    // bytes of rows 0 and 1, and the seven blank rows.
    std::vector<unsigned char> glyph5(22, 0);
    glyph5[0] = 16;                       // width
    glyph5[3] = 0x80;                     // row 0: column 0 = bit 15
    glyph5[5] = 0x40;                     // row 1: column 1 = bit 14
    glyph5[20] = 0x01, glyph5[21] = 0x80; // row 9: columns 0 and 15
    EXPECT_EQ(bytes(fnt, 5 * 22, 22), glyph5);
    // Codes start at 33, so the entry of code 65 is at byte 128: English glyph 66, then Malayalam
    // glyph 130, each with its low byte first.
    EXPECT_EQ(bytes(ref, (65 - 33) * 4, 4), (std::vector<unsigned char>{66, 0, 130, 0}));

    Font back = from_binary(fnt, ref, "a.fnt", "a.ref");
    EXPECT_EQ(back.glyphs[5].width, 16);
    EXPECT_EQ(back.glyphs[5].rows, font.glyphs[5].rows);
    // 130 does not fit in a signed byte, so a reader that forgot to make the bytes unsigned would
    // get a negative number here.
    EXPECT_EQ(back.key(65).ml, 130);
}

// Each case adds one fault to a source that is otherwise valid and checks the line number, the
// text of the message and that no output is left behind.
TEST(FontFiles, MalformedSourcesFailOnTheirLineAndWriteNothing) {
    struct Case {
        const char* what;
        int omit_glyph, omit_code;
        std::string snippet; // appended to the base source
        int line;            // of the snippet, 0 for the last line of the file
        const char* message;
    };
    // Cases that define glyph 158 themselves leave it out of the base source, or the duplicate
    // number would be reported in place of the fault under test.
    const std::string glyph158 = "glyph 158 last width 3\n";
    const Case cases[] = {
        {"nine rows, then a line", 158, -1, glyph158 + rows(9) + "key 300 a b\n", 1, "9 rows"},
        {"nine rows at the end", 158, -1, glyph158 + rows(9), 1, "9 rows, expected 10"},
        {"eleven rows", 158, -1, glyph158 + rows(11), 12, "more than 10 rows"},
        {"row outside a glyph", -1, -1, "|#|\n", 1, "row outside a glyph"},
        {"row longer than 16", 158, -1, "glyph 158 wide width 16\n|.................|\n", 2,
         "17 pixels long"},
        {"character not # or .", 158, -1, glyph158 + "|#x.|\n", 2, "bad character 'x'"},
        {"row without closing bar", 158, -1, glyph158 + "|##\n", 2, "|...|"},
        {"ink at the width column", 158, -1, "glyph 158 last width 2\n|..#|\n", 2,
         "ink in column 2"},
        {"width over 16", 158, -1, "glyph 158 last width 17\n" + rows(10), 1, "width 17"},
        {"glyph number 159", -1, -1, "glyph 159 extra width 1\n" + rows(10), 1, "outside 0..158"},
        {"glyph number not a number", -1, -1, "glyph 1x extra width 1\n", 1, "bad glyph number"},
        {"glyph line without width", 158, -1, "glyph 158 last 3\n", 1, "expected 'glyph"},
        {"duplicate number", -1, -1, "glyph 0 again width 1\n" + rows(10), 1,
         "glyph 0 already defined on line 2"},
        {"duplicate name", 158, -1, "glyph 158 n000 width 1\n" + rows(10), 1,
         "'n000' already used by glyph 0"},
        {"missing glyph", 5, -1, "", 0, "glyphs not defined: 5"},
        {"unknown keyword", -1, -1, "glph 158 last width 1\n", 1, "unknown keyword 'glph'"},
        {"key naming an unknown glyph", -1, 33, "key 33 nosuch n033\n", 1,
         "unknown glyph 'nosuch'"},
        {"key line too short", -1, 33, "key 33 n033\n", 1, "expected 'key"},
        {"code 127", -1, -1, "key 127 n033 n033\n", 1, "127 outside 33..126"},
        {"code 32", -1, -1, "key 32 n033 n033\n", 1, "32 outside 33..126"},
        {"duplicate code", -1, -1, "key 40 n040 n040\n", 1, "code 40 already given"},
        {"missing code", -1, 50, "", 0, "no key line for codes: 50"},
        {"bad hex digits", 158, -1, "glyph 158 last U+0DZZ width 1\n" + rows(10), 1,
         "bad Unicode 'U+0DZZ'"},
        {"too few hex digits", 158, -1, "glyph 158 last U+D0 width 1\n" + rows(10), 1,
         "bad Unicode"},
        {"sequence ending in +", 158, -1, "glyph 158 last U+0D4D+ width 1\n" + rows(10), 1,
         "bad Unicode"},
        {"compose without U+", -1, -1, "compose 0D4C n001\n", 1, "bad Unicode '0D4C'"},
        {"compose naming an unknown glyph", -1, -1, "# mark\ncompose U+0D4C n001 nosuch\n", 2,
         "unknown glyph 'nosuch'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that the listing at the end cannot show files of an
        // earlier one.
        TempDir dir;
        std::string base = base_source(c.omit_glyph, c.omit_code);
        std::string text = base + c.snippet;
        std::string source = dir.write("font.txt", text);
        int line = c.line ? line_count(base) + c.line : line_count(text);
        try {
            compile(source, dir.file("out.fnt"), dir.file("out.ref"));
            // Reached only when compile did not throw. The listing below still runs afterwards, so
            // a wrongly accepted source also shows which files it wrote.
            ADD_FAILURE() << "compiled";
        } catch (const Error& e) {
            EXPECT_EQ(e.line(), line) << e.what();
            EXPECT_NE(std::string(e.what()).find(source + ":" + std::to_string(line) + ": "),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        std::vector<std::string> names;
        // The source must be the only entry: this catches a finished output, a half-written one
        // and a forgotten temporary file alike.
        for (const auto& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"font.txt"});
    }
}

// Starts from valid bytes and spoils one thing at a time. The checks go through from_binary
// directly, with file names that serve only for the messages.
TEST(FontFiles, BadBinaryFilesAreRefused) {
    Font font = parse(base_source(), "base.txt");
    const std::string fnt = fnt_bytes(font), ref = ref_bytes(font);
    struct Case {
        const char* what;
        std::string fnt, ref;
        const char* message;
    };
    std::string wide = fnt, inky = fnt, bad_ref = ref;
    // The low byte of the width comes first, so changing this one byte turns width 1 into 17, one
    // more than is allowed.
    wide[3 * 22] = 17;                           // glyph 3: width 17
    // Byte 2 of a glyph is the low half of row 0, holding columns 8 to 15. 0x40 is bit 6, and 15 -
    // 6 gives column 9, well outside a width of 1.
    inky[3 * 22 + 2] = 0x40;                     // glyph 3, row 0: column 9
    // Entry 4 belongs to code 33 + 4 = 37, and its bytes 2 and 3 are the Malayalam glyph. 159 is
    // the first number past the last glyph, 158.
    bad_ref[4 * 4 + 2] = static_cast<char>(159); // code 37: Malayalam glyph 159
    const Case cases[] = {
        {"short font file", fnt.substr(0, 3497), ref, "is 3497 bytes, expected 3498"},
        {"long reference file", fnt, ref + "x", "is 377 bytes, expected 376"},
        {"width over 16", wide, ref, "glyph 3: width 17"},
        {"ink beyond the width", inky, ref, "glyph 3: ink beyond its width 1"},
        {"reference outside the glyphs", fnt, bad_ref, "code 37 names glyph 159"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            from_binary(c.fnt, c.ref, "x.fnt", "x.ref");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// --- layout and the program ------------------------------------------------

TEST(FontLayout, FollowsTheEditorRules) {
    Font font = parse(base_source(), "base.txt");
    // The widths differ so that a mixed-up glyph shows in the positions: a advances the pen by 6,
    // b by 8, and glyph 32, which the key a draws in Malayalam, by 9. No key of the base font
    // names glyph 32, so changing it affects nothing else.
    font.glyphs['a'].width = 4;
    font.glyphs['b'].width = 6;
    font.keys['a' - FIRSTCODE].ml = 32;
    font.glyphs[32].width = 7;
    struct Case {
        const char* what;
        std::string text;
        int x;
        std::vector<Placed> glyphs;
        // lines counts from 1 while the line of a placed glyph counts from 0. pen is where the
        // next glyph would go, so it includes the 2 px after the last one.
        int lines, pen;
    };
    // The right margin is 630 and a new line starts at 5. An a of width 4 placed at 626 ends on
    // 630 and stays, although the pen moves on to 632; from 627 it would end on 631 and wraps. A
    // space is 5 wide, so from 626 it reaches 631, wraps, and takes its room on the new line,
    // which puts the a at 10.
    const Case cases[] = {
        {"advance is width + 2", "ab", 5, {{'a', 5, 0}, {'b', 11, 0}}, 1, 19},
        {"space 5, tab 30", "a \ta", 5, {{'a', 5, 0}, {'a', 46, 0}}, 1, 52},
        {"byte 2 toggles the script",
         "a\2a\2a",
         5,
         {{'a', 5, 0}, {32, 11, 0}, {'a', 20, 0}},
         1,
         26},
        {"13 and 10 start a line, CR LF once",
         "a\rb\r\na\nb",
         5,
         {{'a', 5, 0}, {'b', 5, 1}, {'a', 5, 2}, {'b', 5, 3}},
         4,
         13},
        {"a glyph ending on the margin fits", "a", 626, {{'a', 626, 0}}, 1, 632},
        {"one pixel more wraps", "ab", 627, {{'a', 5, 1}, {'b', 11, 1}}, 2, 19},
        {"a space ending on the margin fits", " ", 625, {}, 1, 630},
        {"a space past it wraps, then takes its room", " a", 626, {{'a', 10, 1}}, 2, 16},
        {"a tab past it wraps too", "\ta", 601, {{'a', 35, 1}}, 2, 41},
        {"127 draws the box, other bytes nothing",
         std::string("\x7f\x01\xc8", 3),
         5,
         {{FALLBACK, 5, 0}},
         1,
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout layout = lay_out(font, c.text, false, c.x);
        // Asserted because the loop reads the layout by the index of the expected list.
        ASSERT_EQ(layout.glyphs.size(), c.glyphs.size());
        for (std::size_t i = 0; i < c.glyphs.size(); ++i) {
            EXPECT_EQ(layout.glyphs[i].glyph, c.glyphs[i].glyph) << i;
            EXPECT_EQ(layout.glyphs[i].x, c.glyphs[i].x) << i;
            EXPECT_EQ(layout.glyphs[i].line, c.glyphs[i].line) << i;
        }
        EXPECT_EQ(layout.lines, c.lines);
        EXPECT_EQ(layout.x, c.pen);
    }
}

// Runs tolu-font through the shell; returns its exit status and stderr.
int run_tool(const TempDir& dir, const std::string& args, std::string& err) {
    // The shell writes the tool's exit status to a file, so it need not be unpacked from what
    // system returns. That value then tells only whether the shell and its echo worked. args is
    // passed on unquoted so that it can hold several words, which means a path in it must not
    // contain spaces.
    std::string command = std::string("\"") + TOLU_FONT_TOOL + "\" " + args + " 2>\"" +
                          dir.file("err") + "\"; echo $? >\"" + dir.file("rc") + "\"";
    if (std::system(command.c_str()) != 0) return -1;
    err = read_file(dir.file("err"));
    return std::stoi(read_file(dir.file("rc")));
}

TEST(FontTool, ExitStatusesAndRender) {
    TempDir dir;
    std::string err;

    std::string bad = dir.write("bad.txt", "glyph 0 zero width 1\nkey 33 zero\n");
    EXPECT_EQ(run_tool(dir, "compile " + bad + " f r", err), 1);
    EXPECT_EQ(err, "tolu-font: " + bad + ":1: glyph 0 has 0 rows, expected 10\n");

    // Glyph n of the base font has one ink pixel at its top-left: "!!" in
    // English at scale 2 inks (5, 4) and (8, 4), doubled.
    std::string font = dir.write("font.txt", base_source());
    std::string text = dir.write("text.txt", "!!");
    ASSERT_EQ(run_tool(dir,
                       "render " + font + " " + text + " " + dir.file("out.png") +
                           " --english --scale 2 --width 100",
                       err),
              0)
        << err;
    io::png::Image image;
    ASSERT_EQ(io::png::read(dir.file("out.png"), image), "");
    ASSERT_EQ(image.width, 200);
    // At scale 1 a picture is 12 pixels for each line of text plus 10, so one line gives 22,
    // doubled to 44.
    ASSERT_EQ(image.height, 44);
    // The image holds palette indexes row by row. Ink is recognised by its colour, 0, and not by
    // its index, so the order of the palette does not matter.
    auto inked = [&](int x, int y) {
        return image.palette[image.pixels[static_cast<std::size_t>(y * image.width + x)]] == 0;
    };
    // At scale 2 the pixel (5, 4) covers columns 10 and 11 and rows 8 and 9, and the second mark
    // starts at column 16. The points refused on the next line lie just right of the first mark,
    // just below it and between the two.
    EXPECT_TRUE(inked(10, 8) && inked(11, 9) && inked(16, 8));
    EXPECT_FALSE(inked(12, 8) || inked(10, 10) || inked(14, 8));
}

// Bad usage is named, then a line points to --help; inputs are read up to 1 MiB
// and pictures drawn up to 64 Mi pixels, endless inputs too.
TEST(FontTool, LimitsAndBadValues) {
    TempDir dir;
    std::string err;
    std::string font = dir.write("font.txt", base_source());
    // Each carriage return starts a line, giving 100001 lines from a file far below the reading
    // limit. At scale 16 the height is (12 * 100001 + 10) * 16 = 19200352, so it is the picture
    // limit that must stop it.
    std::string lines = dir.write("lines.txt", std::string(100000, '\r'));
    struct Case {
        std::string args;
        int status;
        std::string message; // how standard error starts
    };
    // Status 2 means wrong usage and status 1 a failure in the work itself. The test makes no
    // files named a, b or c, so the usage cases also expect the options to be judged before an
    // input is opened. The width of eleven digits must be called out of range, not a bad number,
    // although it does not fit in 32 bits.
    const Case cases[] = {
        {"", 2,
         "tolu-font: a command must be named (compile, decode, specimen, chart or render)\n"},
        {"--bogus", 2,
         "tolu-font: --bogus: no such command (compile, decode, specimen, chart or render)\n"},
        {"compile a b", 2, "tolu-font: compile takes 3 files (SOURCE FNT REF), not 2\n"},
        {"render a b c --scale 0", 2, "tolu-font: --scale 0: must be from 1 to 16\n"},
        {"render a b c --scale 2x", 2,
         "tolu-font: --scale 2x: not a whole number (one from 1 to 16)\n"},
        {"render a b c --width 99999999999", 2,
         "tolu-font: --width 99999999999: must be from 40 to 4096\n"},
        {"render a b c --width", 2, "tolu-font: --width: a value must follow\n"},
        {"compile a b c --scale 2", 2, "tolu-font: --scale: no such option for compile\n"},
        {"compile /dev/zero f r", 1,
         "tolu-font: /dev/zero: longer than 1 MiB (1048576 bytes), more than is read\n"},
        {"decode /dev/zero /dev/zero s", 1,
         "tolu-font: /dev/zero: longer than 1 MiB (1048576 bytes), more than is read\n"},
        {"render " + font + " /dev/zero out.png", 1,
         "tolu-font: /dev/zero: longer than 1 MiB (1048576 bytes), more than is read\n"},
        {"render " + font + " " + lines + " out.png --scale 16", 1,
         "tolu-font: the picture would be 10240 x 19200352 pixels, more than the 67108864 drawn\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run_tool(dir, c.args, err), c.status);
        // rfind from position 0 can match only at the start, so this asks whether the error begins
        // with the message.
        EXPECT_EQ(err.rfind(c.message, 0), 0u) << err;
        const std::string try_help = "Try 'tolu-font --help' for more information.\n";
        // Compares two answers: the output is exactly the message and the help line if, and only
        // if, the status is 2. A failure with status 1 must not send the user to the help.
        EXPECT_EQ(err == c.message + try_help, c.status == 2) << err;
    }
    EXPECT_FALSE(fs::exists(dir.file("out.png")));
}

// --- the real font -----------------------------------------------------------

class RealFont : public ::testing::Test {
  protected:
    // The real font is read once and shared by the tests of this suite. They get it as const, so
    // none can change it for the next.
    static void SetUpTestSuite() { font_ = new Font(read_source(TOLU_FONT_SOURCE)); }
    static void TearDownTestSuite() {
        delete font_;
        font_ = nullptr;
    }
    static const Font& font() { return *font_; }

    // Where text drawn from x ends: the right edge of its last glyph.
    static int end_of(const std::string& text, int x, bool malayalam = false) {
        // Uses the edge of the last glyph and not the pen, which is 2 px further on. Spaces and
        // tabs at the end place no glyph and so do not count; a text without glyphs ends where it
        // began.
        Layout layout = lay_out(font(), text, malayalam, x);
        EXPECT_EQ(layout.lines, 1) << "wraps: " << text;
        if (layout.glyphs.empty()) return x;
        const Placed& last = layout.glyphs.back();
        return last.x + font().glyphs[static_cast<std::size_t>(last.glyph)].width;
    }

  private:
    static Font* font_;
};
Font* RealFont::font_ = nullptr;

TEST_F(RealFont, ReferenceEntriesNameRealGlyphs) {
    TempDir dir;
    compile(TOLU_FONT_SOURCE, dir.file("f.fnt"), dir.file("f.ref"));
    std::string ref = read_file(dir.file("f.ref"));
    ASSERT_EQ(ref.size(), REFBYTES);
    // An entry has two bytes for each script, so at / 4 gives the code: bytes 128 to 131 belong to
    // 33 + 32 = 65. The bytes are made unsigned before they are joined, or values from 128 up
    // could turn negative.
    for (std::size_t at = 0; at < ref.size(); at += 2) {
        unsigned glyph =
            static_cast<unsigned char>(ref[at]) | static_cast<unsigned char>(ref[at + 1]) << 8;
        EXPECT_LT(glyph, 159u) << "code " << 33 + at / 4;
    }
    EXPECT_EQ(read_file(dir.file("f.fnt")).size(), FNTBYTES);
}

TEST_F(RealFont, BoxIsHollowAndCursorHasInk) {
    const Glyph& box = font().glyphs[FALLBACK];
    // The limits start the wrong way round, so a glyph without ink leaves bottom - top at -11 and
    // fails the first check below instead of passing with an empty loop.
    int top = GLYPHROWS, bottom = -1, left = MAXWIDTH, right = -1;
    for (int r = 0; r < GLYPHROWS; ++r)
        for (int c = 0; c < MAXWIDTH; ++c)
            if (box.ink(r, c)) {
                top = std::min(top, r), bottom = std::max(bottom, r);
                left = std::min(left, c), right = std::max(right, c);
            }
    // A difference of 2 means three rows, the least that leaves one between the top and bottom
    // edges. The same goes for the columns.
    ASSERT_GE(bottom - top, 2) << "the box needs an inside";
    ASSERT_GE(right - left, 2) << "the box needs an inside";
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) {
            bool border = r == top || r == bottom || c == left || c == right;
            EXPECT_EQ(box.ink(r, c), border) << "row " << r << " column " << c;
        }

    bool cursor_ink = false;
    // Looks at the first ten columns alone, so ink further to the right would not satisfy the
    // test.
    for (int r = 0; r < GLYPHROWS; ++r)
        for (int c = 0; c < 10; ++c) cursor_ink = cursor_ink || font().glyphs[CURSOR].ink(r, c);
    EXPECT_TRUE(cursor_ink);
}

TEST_F(RealFont, MalayalamKeysOfTheCommonLetters) {
    // The whole Unicode text of the glyph must be this one letter, so a ligature that merely
    // contains it does not pass.
    const std::pair<char, char32_t> keys[] = {{'a', U'\u0D2E'}, {'h', U'\u0D32'}, {'u', U'\u0D2F'},
                                              {'l', U'\u0D3E'}, {'x', U'\u0D33'}, {'A', U'\u0D02'}};
    for (auto [code, letter] : keys)
        EXPECT_EQ(font().glyphs[static_cast<std::size_t>(font().key(code).ml)].unicode,
                  std::u32string(1, letter))
            << "key " << code;
}

// Pixels in which two glyphs differ when one is laid over the other, at the
// horizontal offset where they agree best (a reader does not see where a
// glyph's cell starts).
int least_difference(const Glyph& a, const Glyph& b) {
    // The number of pixels compared at each offset, 10 rows of 48 columns, so no count can be
    // larger.
    int best = GLYPHROWS * 3 * MAXWIDTH;
    for (int shift = -MAXWIDTH; shift <= MAXWIDTH; ++shift) {
        int differ = 0;
        // With b moved by up to 16 either way, the two cells together span columns -16 to 31.
        // Scanning all of them counts ink that sticks out on either side. It also asks ink for
        // columns outside a cell, from -32 to 47, which must read as blank.
        for (int r = 0; r < GLYPHROWS; ++r)
            for (int c = -MAXWIDTH; c < 2 * MAXWIDTH; ++c)
                differ += a.ink(r, c) != b.ink(r, c - shift);
        best = std::min(best, differ);
    }
    return best;
}

TEST_F(RealFont, MalayalamSignsDifferByMoreThanOnePixel) {
    std::vector<std::size_t> malayalam;
    for (std::size_t n = 0; n < NGLYPHS; ++n)
        if (!font().glyphs[n].unicode.empty()) malayalam.push_back(n);
    // Fixes the number of glyphs that carry Unicode, so that the pairs below cannot silently
    // become fewer when a font edit drops a code.
    ASSERT_EQ(malayalam.size(), 63u);
    for (std::size_t i = 0; i < malayalam.size(); ++i)
        for (std::size_t j = i + 1; j < malayalam.size(); ++j) {
            const Glyph &a = font().glyphs[malayalam[i]], &b = font().glyphs[malayalam[j]];
            EXPECT_GT(least_difference(a, b), 1) << a.name << " and " << b.name;
        }
}

// The blank columns in the body rows between the first two glyphs of a line.
int body_gap(const Font& font, const std::string& text) {
    Layout layout = lay_out(font, text, true, 0);
    // first_end is one past the last inked column of the first glyph, and second_start is the
    // first inked column of the second. Ink ending in column 5 and starting again in column 9
    // gives 9 - 6 = 3 blank columns.
    int first_end = 0, second_start = 0;
    bool first = true;
    for (const Placed& p : layout.glyphs) {
        const Glyph& g = font.glyphs[static_cast<std::size_t>(p.glyph)];
        if (g.unicode == U"\u0D4D") continue; // the virama stands in the gap
        // Columns run outwards from the left, so the first ink met in the second glyph is its left
        // edge. 0 can mean not found yet, because the second glyph always stands to the right of
        // the first, which starts at 0. Rows 2 to 7 are the body.
        for (int c = 0; c < g.width; ++c)
            for (int r = 2; r < 8; ++r)
                if (g.ink(r, c)) {
                    if (first)
                        first_end = std::max(first_end, p.x + c + 1);
                    else if (second_start == 0)
                        second_start = p.x + c;
                }
        if (!first) break;
        first = false;
    }
    return second_start - first_end;
}

TEST_F(RealFont, AConjunctIsTighterThanAWordSpace) {
    // The virama's mark is at the top of the line; below it the gap of a
    // conjunct must still be narrower than the gap between two words, or
    // ka-virama-ka reads as two words.
    for (const char* pair : {"k", "t", "q", "s", "p"}) {
        std::string c = pair;
        SCOPED_TRACE(c);
        // The key e gives the virama between the two letters, which body_gap steps over, while the
        // space only moves the pen.
        EXPECT_LT(body_gap(font(), c + "e" + c), body_gap(font(), c + " " + c));
    }
}

TEST_F(RealFont, EnglishKeysDrawTheirOwnCharacter) {
    // In the order of the character codes, with the letters and digits left out: the codes 33 to
    // 126 are 94, less 62 letters and digits, which leaves these 32 names.
    const char* punctuation[] = {
        "exclam",       "quotedbl",    "numbersign", "dollar",   "percent",     "ampersand",
        "quotesingle",  "parenleft",   "parenright", "asterisk", "plus",        "comma",
        "hyphen",       "period",      "slash",      "colon",    "semicolon",   "less",
        "equal",        "greater",     "question",   "at",       "bracketleft", "backslash",
        "bracketright", "asciicircum", "underscore", "grave",    "braceleft",   "bar",
        "braceright",   "asciitilde"};
    // Moves on only at a code that is neither letter nor digit. The check after the loop shows
    // that the list was used up exactly.
    std::size_t next = 0;
    for (int code = FIRSTCODE; code <= LASTCODE; ++code) {
        std::string expected =
            std::isalnum(code) ? std::string(1, static_cast<char>(code)) : punctuation[next++];
        EXPECT_EQ(font().glyphs[static_cast<std::size_t>(font().key(code).en)].name, expected)
            << "code " << code;
    }
    EXPECT_EQ(next, std::size(punctuation));
}

TEST_F(RealFont, ScreenTextsFitTheirPlaces) {
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // and the a would become part of it. The byte switches to Malayalam for that one letter and
    // the next one switches back.
    Layout menu = lay_out(font(),
                          " Open F3\tSave F2\tSave as F4\tClose F8\tE/\x02"
                          "a\x02 F5\tPrint Page F10\tHelp F1\tExit Esc ",
                          false, 5);
    EXPECT_EQ(menu.lines, 1) << "the menu bar wraps";

    EXPECT_LT(end_of("ENGLISH", 550), 630);
    // The same keys as in the test of the common letters, here spelling the word Malayalam in its
    // own script. The split literal again keeps the a out of the escape.
    EXPECT_LT(end_of("\x02"
                     "ahulxA",
                     550),
              630);

    // Drawn from x 200, with leading tabs and spaces pushing the text to the right: three tabs put
    // HELP at 290. The last entry stands for a prompt with a ten-letter name typed in.
    const std::string boxes[] = {"\t\t\tHELP ",
                                 "OPEN HELP.TLU FOR DETAILS.",
                                 "\t\t    ABOUT",
                                 "TOLU",
                                 "MALAYALAM TEXT EDITOR FOR DOS",
                                 "MADE BY  :",
                                 "IN CASE OF BUGS, MAIL DETAILS TO ",
                                 "PRESS ANY KEY TO RETURN.",
                                 "OPEN FILE ",
                                 "SAVE TO FILE ",
                                 "File name should be less than 8 words.",
                                 "Extentions not allowed.",
                                 "PRESS ANY KEY TO OPEN.",
                                 "\tSAVED. ",
                                 "Enter file name : " + std::string(10, 'W') + ".tlu"};
    for (const std::string& text : boxes) EXPECT_LT(end_of(text, 200), 500) << text;

    // These carry their own starting place, since the heading begins 10 px to the left of the
    // other lines. The right limit is the same as for the boxes.
    const std::pair<std::string, int> warnings[] = {{"     WARNING ! ", 250},
                                                    {"EXIT TO SYSTEM ..(Y/N)?", 260},
                                                    {"ERROR OPENING FILE ! ", 260},
                                                    {"UNKNOWN ERROR !", 260},
                                                    {"PRESS ANY KEY TO CONTINUE.", 260}};
    for (const auto& [text, x] : warnings) EXPECT_LT(end_of(text, x), 500) << text;
}

} // namespace
} // namespace tolu::font
