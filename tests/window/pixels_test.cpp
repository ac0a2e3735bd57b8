// The window's pixels: where the picture goes, its rows scaled into an
// image (checked against a pixel-by-pixel reference), and the rows found
// that changed.
#include "platform/sdl/pixels.h"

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
                                           {700, 500, 30, 60, {2, -300, -70}}}) {
        const std::size_t pitch = static_cast<std::size_t>(c.w + 3) * 4; // rows with a gap
        std::vector<std::uint32_t> out(pitch / 4 * c.h, UNTOUCHED);
        put_rows(*frame, c.y0, c.y1, palette, Image{out.data(), pitch, c.w, c.h}, c.at);
        long wrong = 0;
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w + 3; ++x) {
                const int fx = x - c.at.x, fy = y - c.at.y, s = c.at.scale;
                const bool drawn =
                    x < c.w && fx >= 0 && fx < WIDTH * s && fy >= c.y0 * s && fy < c.y1 * s;
                const std::uint32_t want =
                    drawn ? palette[frame->px[(fy / s) * WIDTH + fx / s]] : UNTOUCHED;
                wrong += out[static_cast<std::size_t>(y) * (pitch / 4) + x] != want;
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " rows " << c.y0 << ".." << c.y1 << " scale "
                            << c.at.scale << " at " << c.at.x << "," << c.at.y;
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

    // Only the rows it is told may differ are looked at (and brought up to
    // date): the others wait for a look that covers them.
    for (int y : {5, 100, 101, 300}) shown->px[y * WIDTH] ^= 1;
    take_changes(*frame, *shown, runs, Rows{50, 200});
    EXPECT_EQ(runs, (std::vector<Rows>{{100, 102}}));
    take_changes(*frame, *shown, runs);
    EXPECT_EQ(runs, (std::vector<Rows>{{5, 6}, {300, 301}}));
}

} // namespace
