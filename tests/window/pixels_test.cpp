// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pixels: where the picture goes, its rows scaled into an
// image (checked against a pixel-by-pixel reference), and the rows found
// that changed.
#include "pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using tolu::host::Frame;
using tolu::host::HEIGHT;
using tolu::host::WIDTH;
using namespace tolu::sdl;

std::unique_ptr<Frame> pattern() {
    auto f = std::make_unique<Frame>();
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            f->px[y * WIDTH + x] = static_cast<std::uint8_t>((x * 7 + y * 3 + x / 5) & 15);
    return f;
}

// The same rule as SDL's renderer with a logical size and whole-number
// scaling, at the window sizes that matter: exact multiples, letterboxed,
// pillarboxed, and less than twice in one direction only.
TEST(Place, LargestWholeScaleCentred) {
    struct Case {
        int w, h, scale, x, y;
    };
    for (const Case& c : std::vector<Case>{{640, 480, 1, 0, 0},
                                           {1280, 960, 2, 0, 0},
                                           {1000, 700, 1, 180, 110},
                                           {1300, 980, 2, 10, 10},
                                           {1920, 1080, 2, 320, 60},
                                           {3840, 2160, 4, 640, 120},
                                           {1281, 2000, 2, 0, 520},
                                           {700, 1400, 1, 30, 460},
                                           {600, 400, 1, -20, -40}}) {
        const Placement p = place(c.w, c.h);
        EXPECT_EQ(p.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(p.x, c.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.y) << c.w << "x" << c.h;
    }
}

// Rows [y0, y1) into a w x h image at a placement, against the reference:
// every image pixel inside those rows' blocks is the palette value of the
// frame pixel it shows, every other pixel is left as it was.
TEST(PutRows, EachPixelABlockOfItsColour) {
    struct Case {
        int w, h, y0, y1;
        Placement at;
        int x0 = 0, x1 = WIDTH;
    };
    const auto frame = pattern();
    Palette palette;
    for (int i = 0; i < 16; ++i) palette[i] = 0x01000000u * static_cast<std::uint32_t>(i + 1) + 7;
    constexpr std::uint32_t UNTOUCHED = 0xDEADBEEF;
    for (const Case& c : std::vector<Case>{{640, 480, 0, HEIGHT, {1, 0, 0}},
                                           {1280, 960, 0, HEIGHT, {2, 0, 0}},
                                           {1300, 980, 100, 117, {2, 10, 10}},
                                           {1930, 1450, 470, HEIGHT, {3, 5, 5}},
                                           {1000, 700, 0, 1, {1, 180, 110}},
                                           {600, 400, 0, HEIGHT, {1, -20, -40}},
                                           {700, 500, 30, 60, {2, -300, -70}},
                                           {1280, 960, 40, 56, {2, 0, 0}, 101, 118},
                                           {640, 480, 0, 9, {1, 0, 0}, 0, 1},
                                           {1300, 980, 5, 7, {3, -20, 10}, 3, 640},
                                           {700, 500, 30, 60, {2, -300, -70}, 100, 200}}) {
        const std::size_t pitch = static_cast<std::size_t>(c.w + 3) * 4; // rows with a gap
        std::vector<std::uint32_t> out(pitch / 4 * c.h, UNTOUCHED);
        put_rows(*frame, c.y0, c.y1, palette, Image{out.data(), pitch, c.w, c.h}, c.at, c.x0, c.x1);
        long wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w + 3; ++x) {
                const int fx = x - c.at.x, fy = y - c.at.y, s = c.at.scale;
                const bool drawn =
                    x < c.w && fx >= c.x0 * s && fx < c.x1 * s && fy >= c.y0 * s && fy < c.y1 * s;
                const std::uint32_t want =
                    drawn ? palette[frame->px[(fy / s) * WIDTH + fx / s]] : UNTOUCHED;
                wrong += out[static_cast<std::size_t>(y) * (pitch / 4) + x] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " rows " << c.y0 << ".." << c.y1 << " columns "
                            << c.x0 << ".." << c.x1 << " scale " << c.at.scale << " at " << c.at.x
                            << "," << c.at.y;
    }
}

TEST(PutRows, ArgbIsThePaletteWithFullAlpha) {
    const auto frame = pattern();
    std::vector<std::uint32_t> out(static_cast<std::size_t>(WIDTH) * HEIGHT);
    to_argb(*frame, out.data(), WIDTH * 4);
    for (int i : {0, 1, 639, 640 * 240 + 17, WIDTH * HEIGHT - 1})
        EXPECT_EQ(out[i], 0xFF000000u | tolu::host::vga_palette[frame->px[i]]) << i;
}

// Changed rows come as runs in order, neighbours joined; afterwards the
// shown frame equals the frame and nothing is left to find.
TEST(TakeChanges, RunsOfChangedRows) {
    const auto frame = pattern();
    auto shown = std::make_unique<Frame>(*frame);
    std::vector<Rows> runs{{1, 2}};
    take_changes(*frame, *shown, runs);
    EXPECT_TRUE(runs.empty());

    for (int y : {0, 1, 2, 10, 200, 201, 479}) shown->px[y * WIDTH + (y * 13) % WIDTH] ^= 1;
    take_changes(*frame, *shown, runs);
    EXPECT_EQ(runs, (std::vector<Rows>{{0, 3}, {10, 11}, {200, 202}, {479, 480}}));
    EXPECT_EQ(std::memcmp(shown->px, frame->px, sizeof frame->px), 0);
    take_changes(*frame, *shown, runs);
    EXPECT_TRUE(runs.empty());

    // With the columns in which each run's rows differ.
    std::vector<Cols> cols;
    for (auto [y, x] : {std::pair{3, 7}, {4, 600}, {4, 9}, {20, 0}, {21, 639}, {300, 320}})
        shown->px[y * WIDTH + x] ^= 2;
    take_changes(*frame, *shown, runs, Rows{0, HEIGHT}, &cols);
    EXPECT_EQ(runs, (std::vector<Rows>{{3, 5}, {20, 22}, {300, 301}}));
    EXPECT_EQ(cols, (std::vector<Cols>{{7, 601}, {0, 640}, {320, 321}}));

    // Only the rows it is told may differ are looked at (and brought up to
    // date): the others wait for a look that covers them.
    for (int y : {5, 100, 101, 300}) shown->px[y * WIDTH] ^= 1;
    take_changes(*frame, *shown, runs, Rows{50, 200});
    EXPECT_EQ(runs, (std::vector<Rows>{{100, 102}}));
    take_changes(*frame, *shown, runs);
    EXPECT_EQ(runs, (std::vector<Rows>{{5, 6}, {300, 301}}));
}

} // namespace

namespace {

// Rows that differ from each other, as lines of text do.
std::unique_ptr<Frame> page(unsigned seed) {
    auto f = std::make_unique<Frame>();
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            std::uint32_t v = (x + 1u) * 2654435761u ^ (y + 7u + seed) * 2246822519u;
            v ^= v >> 15;
            f->px[y * WIDTH + x] = static_cast<std::uint8_t>((v * 2654435761u) >> 28);
        }
    return f;
}

// The frame's rows [from, to) replaced by src's rows from src_first on.
void put(Frame& f, const Frame& src, int from, int to, int src_first) {
    std::memcpy(f.px + from * WIDTH, src.px + src_first * WIDTH,
                static_cast<std::size_t>(to - from) * WIDTH);
}

// A scroll is found as the longest run of moved rows; typing, a new page and
// a move too short or too far are none.
TEST(FindShift, TheRowsAScrollMoved) {
    const auto shown = page(0), other = page(99);
    struct Case {
        const char* what;
        void (*change)(Frame& f, const Frame& shown, const Frame& other);
        std::optional<Shift> expected;
    };
    const Case cases[] = {
        {"one line up, a new line below",
         [](Frame& f, const Frame& s, const Frame& o) {
             put(f, s, 36, 448, 48);
             put(f, o, 448, 460, 448);
         },
         Shift{Rows{36, 448}, 12}},
        {"one line down, a new line above",
         [](Frame& f, const Frame& s, const Frame& o) {
             put(f, s, 48, 460, 36);
             put(f, o, 36, 48, 36);
         },
         Shift{Rows{48, 460}, -12}},
        {"four lines up", [](Frame& f, const Frame& s, const Frame&) { put(f, s, 36, 412, 84); },
         Shift{Rows{36, 412}, 48}},
        {"the page cleared",
         [](Frame& f, const Frame&, const Frame&) {
             std::memset(f.px + 36 * WIDTH, 0, static_cast<std::size_t>(424) * WIDTH);
         },
         std::nullopt},
        {"a line typed", [](Frame& f, const Frame&, const Frame& o) { put(f, o, 200, 216, 200); },
         std::nullopt},
        {"another page", [](Frame& f, const Frame&, const Frame& o) { put(f, o, 36, 460, 36); },
         std::nullopt},
        {"five lines up: farther than a move goes",
         [](Frame& f, const Frame& s, const Frame&) { put(f, s, 36, 400, 96); }, std::nullopt},
        {"a few rows moved", [](Frame& f, const Frame& s, const Frame&) { put(f, s, 36, 60, 48); },
         std::nullopt},
    };
    for (const Case& c : cases) {
        auto frame = std::make_unique<Frame>(*shown);
        c.change(*frame, *shown, *other);
        EXPECT_EQ(find_shift(*frame, *shown, Rows{0, HEIGHT}), c.expected) << c.what;
    }
    // Only the rows it is given are looked at.
    auto frame = std::make_unique<Frame>(*shown);
    put(*frame, *shown, 36, 448, 48);
    EXPECT_EQ(find_shift(*frame, *shown, Rows{100, 300}), (Shift{Rows{100, 300}, 12}));
    EXPECT_EQ(find_shift(*frame, *shown, Rows{100, 130}), std::nullopt);
}

} // namespace
