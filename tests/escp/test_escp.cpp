// The virtual 9-pin printer: where each command puts the dots, where pages
// end, what is skipped, broken streams, the pictures and the tolu-escp program.
#include "editor_stream.h"
#include "escp.h"
#include "render.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tolu::escp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using Dots = std::vector<Dot>;

constexpr int ESC = 0x1B;

Bytes bytes(std::initializer_list<int> list) {
    Bytes b;
    for (int v : list) b.push_back(static_cast<unsigned char>(v));
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(const Bytes& b, int n) {
    Bytes out;
    for (int i = 0; i < n; ++i) out = out + b;
    return out;
}

// One column with the top pin, the usual probe for where the head is.
const Bytes kDot = bytes({ESC, 'K', 1, 0, 0x80});

std::string show(const std::vector<Page>& pages) {
    std::ostringstream out;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        out << "page " << p + 1 << ":";
        for (const Dot& d : pages[p].dots) out << " (" << d.x << "," << d.y << ")";
        out << "\n";
    }
    return out.str();
}

struct Case {
    const char* name;
    Bytes stream;
    std::vector<Dots> pages; // the dots of each page
};

void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Printout p = print(c.stream);
        EXPECT_EQ(p.error, "") << c.name;
        EXPECT_EQ(p.skipped.total(), 0) << c.name;
        std::vector<Page> expected;
        for (const Dots& dots : c.pages) expected.push_back({dots});
        EXPECT_EQ(show(p.pages), show(expected)) << c.name;
    }
}

TEST(EscpPrint, GraphicsDensitiesAndPins) {
    check({
        {"ESC K: 60 per inch, bit 7 the top pin, bit 0 the bottom one",
         bytes({ESC, 'K', 2, 0, 0x81, 0x40}),
         {{{0, 0}, {0, 21}, {12, 3}}}},
        {"ESC L: 120 per inch", bytes({ESC, 'L', 2, 0, 0x80, 0x80}), {{{0, 0}, {6, 0}}}},
        {"ESC Y: 120 per inch", bytes({ESC, 'Y', 2, 0, 0x80, 0x80}), {{{0, 0}, {6, 0}}}},
        {"ESC Z: 240 per inch", bytes({ESC, 'Z', 2, 0, 0x80, 0x80}), {{{0, 0}, {3, 0}}}},
        {"ESC * 0: 60", bytes({ESC, '*', 0, 2, 0, 0x80, 0x80}), {{{0, 0}, {12, 0}}}},
        {"ESC * 1: 120", bytes({ESC, '*', 1, 2, 0, 0x80, 0x80}), {{{0, 0}, {6, 0}}}},
        {"ESC * 2: 120", bytes({ESC, '*', 2, 2, 0, 0x80, 0x80}), {{{0, 0}, {6, 0}}}},
        {"ESC * 3: 240", bytes({ESC, '*', 3, 2, 0, 0x80, 0x80}), {{{0, 0}, {3, 0}}}},
        {"ESC * 4: 80", bytes({ESC, '*', 4, 2, 0, 0x80, 0x80}), {{{0, 0}, {9, 0}}}},
        {"ESC * 5: 72", bytes({ESC, '*', 5, 2, 0, 0x80, 0x80}), {{{0, 0}, {10, 0}}}},
        {"ESC * 6: 90", bytes({ESC, '*', 6, 2, 0, 0x80, 0x80}), {{{0, 0}, {8, 0}}}},
        {"ESC ^: two bytes a column, bit 7 of the second the ninth pin",
         bytes({ESC, '^', 0, 2, 0, 0x80, 0x80, 0x01, 0x7F}),
         {{{0, 0}, {0, 24}, {12, 21}}}},
        {"data bytes are data: 7Fh, ESC, LF, CR, FF",
         bytes({ESC, 'K', 5, 0, 0x7F, 0x1B, 0x0A, 0x0D, 0x0C}),
         {{{0, 3},
           {0, 6},
           {0, 9},
           {0, 12},
           {0, 15},
           {0, 18},
           {0, 21},
           {12, 9},
           {12, 12},
           {12, 18},
           {12, 21},
           {24, 12},
           {24, 18},
           {36, 12},
           {36, 15},
           {36, 21},
           {48, 12},
           {48, 15}}}},
        {"the head stays right of the columns printed",
         bytes({ESC, 'L', 1, 0, 0x80, ESC, 'K', 1, 0, 0x80, ESC, 'Z', 1, 0, 0x80}) + kDot,
         {{{0, 0}, {6, 0}, {18, 0}, {21, 0}}}},
        {"no columns", bytes({ESC, 'K', 0, 0}) + kDot, {{{0, 0}}}},
        {"a count over 255", bytes({ESC, 'Z', 0, 1}) + Bytes(256, 0) + kDot, {{{768, 0}}}},
    });
}

TEST(EscpPrint, HeadAndPaperMovement) {
    Bytes eight_chars(8, 'x');
    check({
        {"characters take a tenth of an inch", bytes({'A', ' ', 'B'}) + kDot, {{{216, 0}}}},
        {"ESC M and ESC g: 12 and 15 per inch; ESC P: 10 again",
         bytes({ESC, 'M', 'A', ESC, 'g', 'A', ESC, 'P', 'A'}) + kDot,
         {{{60 + 48 + 72, 0}}}},
        {"CR returns to the left margin", bytes({'A', 'B', 0x0D}) + kDot, {{{0, 0}}}},
        {"BS goes back a character, not past the margin",
         bytes({'A', 'B', 0x08, 0x08, 0x08, 'C'}) + kDot,
         {{{72, 0}}}},
        {"LF feeds 1/6 inch and leaves the head where it is",
         kDot + bytes({0x0A}) + kDot + bytes({0x0A}) + kDot,
         {{{0, 0}, {12, 36}, {24, 72}}}},
        {"ESC A n: n/72 inch", bytes({ESC, 'A', 8, 0x0A, 0x0A}) + kDot, {{{0, 48}}}},
        {"ESC 3 n: n/216 inch", bytes({ESC, '3', 5, 0x0A}) + kDot, {{{0, 5}}}},
        {"ESC 0, ESC 1, ESC 2: 1/8, 7/72, 1/6 inch",
         bytes({ESC, '0', 0x0A, ESC, '1', 0x0A, ESC, '2', 0x0A}) + kDot,
         {{{0, 27 + 21 + 36}}}},
        {"ESC @ restores the line spacing",
         bytes({ESC, 'A', 20, ESC, '@', 0x0A}) + kDot,
         {{{0, 36}}}},
        {"ESC J n: n/216 inch at once, the head stays",
         bytes({'A', ESC, 'J', 7}) + kDot,
         {{{72, 7}}}},
        {"ESC j n: back n/216 inch", bytes({ESC, 'J', 10, ESC, 'j', 4}) + kDot, {{{0, 6}}}},
        {"HT: stops every 0.8 inch",
         bytes({0x09}) + kDot + bytes({0x09}) + kDot,
         {{{576, 0}, {1152, 0}}}},
        {"HT from inside a tab and from a stop",
         bytes({'A', 0x09}) + kDot + bytes({0x0D}) + eight_chars + bytes({0x09}) + kDot,
         {{{576, 0}, {1152, 0}}}},
        {"ESC l: the left margin in columns, for CR and HT",
         bytes({ESC, 'l', 2, 0x0D}) + kDot + bytes({0x0D, 0x09}) + kDot,
         {{{144, 0}, {720, 0}}}},
        {"ESC D: own tab stops; none past the last",
         bytes({ESC, 'D', 3, 5, 0, 0x09}) + kDot + bytes({0x09}) + kDot + bytes({0x09}) + kDot,
         {{{216, 0}, {360, 0}, {372, 0}}}},
        {"ESC $: absolute, 1/60 inch; ESC \\: relative, 1/120 inch, signed",
         bytes({ESC, '$', 10, 0}) + kDot + bytes({ESC, '\\', 0xFE, 0xFF}) + kDot,
         {{{120, 0}, {120, 0}}}},
        {"settings that change no dots take their parameters",
         bytes({ESC, 'E', ESC, 'F', ESC, 'x', 'A', ESC, 'Q', 'A', ESC, 'C', 'A', ESC,
                'C', 0,   'A', ESC, '!', 'A', ESC, '-', 'A', ESC, 'B', 'A', 'B', 0}) +
             kDot,
         {{{0, 0}}}},
    });
}

TEST(EscpPrint, Pages) {
    Bytes one_inch = bytes({ESC, '3', 216});
    check({
        {"a leading FF starts the sheet, no empty page", bytes({0x0C}) + kDot, {{{0, 0}}}},
        {"several FF before anything printed", bytes({0x0C, 0x0A, 0x0C, 0x0C}) + kDot, {{{0, 0}}}},
        {"FF ejects and starts at the top left",
         kDot + bytes({0x0A, 0x0C}) + kDot,
         {{{0, 0}}, {{0, 0}}}},
        {"a blank sheet between two FF is a page",
         kDot + bytes({0x0C, 0x0C}) + kDot,
         {{{0, 0}}, {}, {{0, 0}}}},
        {"a trailing FF gives no empty page", kDot + bytes({0x0C, 0x0A}), {{{0, 0}}}},
        {"a character is printed, a space is not", bytes({' ', 0x0C, 'A', 0x0C, ' '}),
         std::vector<Dots>(1)},
        {"the paper passing 11 inches ends the page",
         one_inch + repeat(bytes({0x0A}), 10) + kDot + bytes({0x0A}) + kDot,
         {{{0, 2160}}, {{12, 0}}}},
        {"paper fed before anything printed is no page",
         one_inch + repeat(bytes({0x0A}), 12) + kDot,
         {{{0, 216}}}},
        {"pins fire across the perforation",
         one_inch + repeat(bytes({0x0A}), 10) + bytes({ESC, 'J', 213, ESC, 'K', 1, 0, 0xFF, 0x0A}) +
             kDot,
         {{{0, 2373}}, {{0, 0}, {0, 3}, {0, 6}, {0, 9}, {0, 12}, {0, 15}, {0, 18}, {12, 213}}}},
        {"dots past the right edge are not placed",
         bytes({ESC, '$', 0xFC, 0x01, ESC, 'K', 3, 0, 0x80, 0x80, 0x80}),
         {{{6096, 0}, {6108, 0}}}},
    });
}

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
        Skipped expected;
    };
    const Skip cases[] = {
        {"control bytes", bytes({0x00, 0x07, 0x0E, 0x0F, 0x7F}), {.control = 5}},
        {"bytes above 7Fh", bytes({0x80, 0x9B, 0xFF}), {.high = 3}},
        {"ESC and an unknown byte, which is not a character",
         bytes({ESC, 'z', ESC, 0x0A}),
         {.escape = 2}},
        {"24-dot graphics: three bytes a column, passed over",
         bytes({ESC, '*', 39, 2, 0, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}),
         {.graphics = 1}},
        {"an unknown 8-dot mode: one byte a column, passed over",
         bytes({ESC, '*', 9, 2, 0, 0x80, 0x80, ESC, '^', 7, 1, 0, 0x80, 0x80}),
         {.graphics = 2}},
    };
    for (const Skip& c : cases) {
        Printout p = print(c.stream + kDot);
        EXPECT_EQ(p.error, "") << c.name;
        EXPECT_EQ(p.skipped.control, c.expected.control) << c.name;
        EXPECT_EQ(p.skipped.high, c.expected.high) << c.name;
        EXPECT_EQ(p.skipped.escape, c.expected.escape) << c.name;
        EXPECT_EQ(p.skipped.graphics, c.expected.graphics) << c.name;
        // Nothing skipped moved the head or the paper.
        EXPECT_EQ(show(p.pages), show({{{{0, 0}}}})) << c.name;
    }
}

TEST(EscpPrint, Summary) {
    EXPECT_EQ(summary(print(kDot)), "1 page, 1 dot; skipped: 0");
    EXPECT_EQ(summary(print(bytes({0x00, 0x00, 0x80, ESC, 'z', ESC, 'K', 2, 0, 0xC0, 0x80, 0x0C}) +
                            kDot)),
              "2 pages, 4 dots; skipped: 4 (2 control bytes, 1 byte above 7Fh, "
              "1 unknown ESC command)");
    EXPECT_EQ(summary(print(bytes({ESC, '*', 32, 0, 0, ESC, '$', 0xFF, 0x01}) + kDot + kDot)),
              "1 page, 0 dots; skipped: 1 (1 graphics command in an undrawn mode); 2 dots past "
              "the right edge");
}

TEST(EscpPrint, TruncatedCommands) {
    struct Broken {
        Bytes stream;
        std::size_t offset;
        const char* message;
    };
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
        {bytes({ESC, 'x'}), 0, "truncated ESC x: the stream ends inside it"},
    };
    for (const Broken& c : cases) {
        Printout p = print(c.stream);
        EXPECT_EQ(p.error, c.message) << show(p.pages);
        EXPECT_EQ(p.error_offset, c.offset) << c.message;
    }
    // What came before the broken command is kept.
    Printout p = print(kDot + bytes({ESC, 'K', 2, 0, 0x80}));
    EXPECT_EQ(show(p.pages), show({{{{0, 0}}}}));
}

// Random bytes, some of them drawn from the commands so that parameters and
// graphics data get exercised: never a crash, every dot on its sheet, and the
// interpreter always moves forward.
TEST(EscpPrint, RandomStreams) {
    const Bytes common = bytes({ESC,  ESC,  ESC, ESC, 'K', 'L', 'Y', 'Z',  '*',  '^',  'A',
                                'J',  'j',  '3', 'D', 'B', 'C', '$', '\\', 'l',  0x0A, 0x0C,
                                0x0D, 0x09, 0,   1,   2,   3,   32,  0x7F, 0x80, 0xFF});
    long printed = 0;
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 random(seed);
        std::size_t length = random() % (seed < 200 ? 64 : 20000);
        Bytes s(length);
        for (unsigned char& b : s)
            b = random() % 2 ? common[random() % common.size()]
                             : static_cast<unsigned char>(random());
        Printout p = print(s);
        EXPECT_TRUE(p.error.empty() || p.error_offset < s.size()) << seed;
        for (const Page& page : p.pages)
            for (const Dot& d : page.dots) {
                ASSERT_TRUE(d.x >= 0 && d.x < kPageWidth && d.y >= 0 && d.y < kPageHeight)
                    << "seed " << seed << ": (" << d.x << "," << d.y << ")";
            }
        EXPECT_FALSE(summary(p).empty());
        printed += p.dots();
    }
    EXPECT_GT(printed, 0); // the streams did reach the pins
}

TEST(EscpPrint, EditorPage) {
    // Screen row r of band b lights pin (b + r) % 8.
    auto pin = [](int band, int row) { return (band + row) % 8; };
    Bytes s = testing::editor_stream([&](int band, int row) { return 0x80 >> pin(band, row); });
    ASSERT_EQ(s.size(), 65184u);
    Printout p = print(s);
    ASSERT_EQ(p.error, "");
    EXPECT_EQ(p.skipped.total(), 0);
    ASSERT_EQ(p.pages.size(), 1u);
    Dots expected;
    for (int band = 0; band < testing::kBands; ++band)
        for (int column = 0; column < 2 * testing::kRows; ++column)
            expected.push_back({576 + 6 * column, 4 * 36 + 24 * band + 3 * pin(band, column / 2)});
    EXPECT_TRUE(p.pages[0].dots == expected);

    // Two jobs in the file: the second one's FF ejects the first page.
    EXPECT_EQ(print(s + s).pages.size(), 2u);
}

TEST(EscpRender, Sizes) {
    EXPECT_EQ(image_width(144), 1224);
    EXPECT_EQ(image_height(144), 1584);
    EXPECT_EQ(image_width(75), 638); // 637.5
    EXPECT_EQ(image_height(75), 825);
}

TEST(EscpRender, PngNames) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(png_names("out.png", 1), Names{"out.png"});
    EXPECT_EQ(png_names("d/out.png", 3), (Names{"d/out-1.png", "d/out-2.png", "d/out-3.png"}));
    EXPECT_EQ(png_names("out", 2), (Names{"out-1", "out-2"}));
}

TEST(EscpRender, Raster) {
    // At 144 dpi a dot is 2 pixels across: a 2x2 square around its centre, or
    // the one pixel whose centre it covers at the sheet's corner.
    Page page{{{720, 216}, {0, 0}}};
    std::vector<unsigned char> image = raster(page, 144);
    const int width = image_width(144);
    int black = 0;
    for (unsigned char v : image) black += v == 0;
    EXPECT_EQ(black, 5);
    auto at = [&](int x, int y) { return image[static_cast<std::size_t>(y * width + x)]; };
    EXPECT_EQ(at(0, 0), 0);
    for (int y : {143, 144})
        for (int x : {143, 144}) EXPECT_EQ(at(x, y), 0) << x << "," << y;

    // Smaller than a pixel: the pixel holding the centre.
    image = raster(Page{{{72, 0}}}, 10);
    EXPECT_EQ(image[1], 0);
    EXPECT_EQ(image[0], 255);
}

class TempDir {
  public:
    TempDir() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("tolu-escp-test-" + std::to_string(random()));
        fs::create_directories(path_);
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string write(const std::string& name, const Bytes& b) const {
        std::ofstream(file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return file(name);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& entry : fs::directory_iterator(path_))
            out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    fs::path path_;
};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs tolu-escp in dir; returns its exit status and what it wrote to stderr.
int run_tool(const TempDir& dir, const std::string& args, std::string& err) {
    std::string command =
        "cd \"" + dir.file("") + "\" && \"" TOLU_ESCP_TOOL "\" " + args + " 2>.err; echo $? >.rc";
    if (std::system(command.c_str()) != 0) return -1;
    err = read_text(dir.file(".err"));
    int rc = std::stoi(read_text(dir.file(".rc")));
    fs::remove(dir.file(".err"));
    fs::remove(dir.file(".rc"));
    return rc;
}

std::size_t pdf_pages(const std::string& path) {
    std::string pdf = read_text(path);
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

TEST(EscpTool, UsageAndBadInput) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(run_tool(dir, "", err), 2);
    EXPECT_NE(err.find("usage: tolu-escp"), std::string::npos);
    EXPECT_NE(err.find("OUT-1.png"), std::string::npos);
    EXPECT_EQ(run_tool(dir, "--dpi 5 in.prn", err), 2);
    EXPECT_EQ(run_tool(dir, "--dpi 72x in.prn", err), 2);
    EXPECT_EQ(run_tool(dir, "a.prn b.prn", err), 2);
    EXPECT_EQ(run_tool(dir, "--png", err), 2);

    EXPECT_EQ(run_tool(dir, "missing.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: missing.prn: cannot read: No such file or directory\n");
    dir.write("empty.prn", {});
    EXPECT_EQ(run_tool(dir, "--png out.png empty.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: empty.prn: empty file, nothing to print\n");
    dir.write("blank.prn", bytes({0x0C, 0x0A}));
    EXPECT_EQ(run_tool(dir, "--png out.png blank.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: blank.prn: nothing printed (0 pages, 0 dots; skipped: 0)\n");

    // A stream broken off inside graphics data: a message, and no pictures.
    Bytes editor = testing::editor_stream([](int, int row) { return row; });
    dir.write("cut.prn", Bytes(editor.begin(), editor.begin() + 3000));
    EXPECT_EQ(run_tool(dir, "--png out.png --pdf out.pdf cut.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: cut.prn: at byte 2485 (9B5h): truncated ESC L: 818 column bytes "
                   "announced, only 511 follow; nothing written\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"blank.prn", "cut.prn", "empty.prn"}));

    dir.write("page.prn", kDot);
    EXPECT_EQ(run_tool(dir, "--png no/such/dir/out.png page.prn", err), 1);
    EXPECT_NE(err.find("no/such/dir/out.png: cannot write"), std::string::npos) << err;
    EXPECT_EQ(run_tool(dir, "--pdf no/such/dir/out.pdf page.prn", err), 1);
    EXPECT_NE(err.find("no/such/dir/out.pdf: cannot write"), std::string::npos) << err;
}

TEST(EscpTool, WritesPngAndPdf) {
    TempDir dir;
    std::string err;
    // Every screen row of band 0 fires the top pin.
    Bytes editor = testing::editor_stream([](int band, int) { return band == 0 ? 0x80 : 0; });
    dir.write("tolu.prn", editor);
    ASSERT_EQ(run_tool(dir, "--png page.png --pdf page.pdf --dpi 72 tolu.prn", err), 0) << err;
    EXPECT_EQ(err, "tolu-escp: 1 page, 818 dots; skipped: 0\n");
    EXPECT_EQ(pdf_pages(dir.file("page.pdf")), 1u);

    cairo_surface_t* png = cairo_image_surface_create_from_png(dir.file("page.png").c_str());
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(png), 612);
    EXPECT_EQ(cairo_image_surface_get_height(png), 792);
    auto grey = [&](int x, int y) {
        const unsigned char* data = cairo_image_surface_get_data(png);
        auto pixel = reinterpret_cast<const std::uint32_t*>(
            data + y * cairo_image_surface_get_stride(png))[x];
        return pixel & 0xFF;
    };
    // The band's top row is 2/3 inch down, from 0.8 inch to 0.8 + 818/120 inch.
    EXPECT_EQ(grey(58, 48), 0u);
    EXPECT_EQ(grey(547, 48), 0u);
    EXPECT_EQ(grey(548, 48), 255u);
    EXPECT_EQ(grey(58, 52), 255u);
    EXPECT_EQ(grey(300, 300), 255u);
    cairo_surface_destroy(png);

    // Several pages: numbered files, and one document.
    dir.write("three.prn", kDot + bytes({0x0C}) + kDot + bytes({0x0C}) + kDot);
    ASSERT_EQ(run_tool(dir, "--png sheet.png --pdf sheets.pdf three.prn", err), 0) << err;
    EXPECT_EQ(err, "tolu-escp: 3 pages, 3 dots; skipped: 0\n");
    for (const char* name : {"sheet-1.png", "sheet-2.png", "sheet-3.png"})
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_FALSE(fs::exists(dir.file("sheet.png")));
    EXPECT_EQ(pdf_pages(dir.file("sheets.pdf")), 3u);
}

} // namespace
} // namespace tolu::escp
