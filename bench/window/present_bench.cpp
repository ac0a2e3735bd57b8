// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's present: the frame through the palette into pixels,
// the rows that changed found, and onto the screen, both ways (the window
// surface and the SDL renderer). The last need a display, e.g. Xvfb; without
// one they are skipped.
#include "pixels.h"
#include "screen.h"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tolu::host::Frame;
using tolu::host::HEIGHT;
using tolu::host::WIDTH;

// A busy picture: every colour, changing along each row; the second one
// differs from the first in every row.
std::unique_ptr<Frame> make_frame(int shift) {
    auto p = std::make_unique<Frame>();
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x)
            p->px[y * WIDTH + x] = static_cast<std::uint8_t>((x / 3 + y + shift) & 15);
    return p;
}

const Frame& test_frame() {
    static const std::unique_ptr<Frame> f = make_frame(0);
    return *f;
}

const Frame& other_frame() {
    static const std::unique_ptr<Frame> f = make_frame(1);
    return *f;
}

void BM_PaletteToPixels(benchmark::State& state) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(WIDTH) * HEIGHT);
    for (auto _ : state) {
        tolu::sdl::to_argb(test_frame(), out.data(), WIDTH * sizeof(std::uint32_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_PaletteToPixels);

// The whole frame at scale 2 into a 1280 x 960 image, as into the window
// surface.
void BM_PutRowsScale2(benchmark::State& state) {
    const int w = 2 * WIDTH, h = 2 * HEIGHT;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
    const tolu::sdl::Image image{out.data(), w * sizeof(std::uint32_t), w, h};
    for (auto _ : state) {
        tolu::sdl::put_rows(test_frame(), 0, HEIGHT, tolu::sdl::argb_palette(), image,
                            tolu::sdl::place(w, h));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_PutRowsScale2);

// Looking for changes where there are none: what a present of an unchanged
// frame costs before it finds there is nothing to do.
void BM_TakeChangesNone(benchmark::State& state) {
    auto shown = std::make_unique<Frame>(test_frame());
    std::vector<tolu::sdl::Rows> runs;
    for (auto _ : state) {
        tolu::sdl::take_changes(test_frame(), *shown, runs);
        benchmark::DoNotOptimize(runs.data());
    }
}
BENCHMARK(BM_TakeChangesNone);

// The windows, opened once for all the benchmarks that need them: arg 0
// the way the program chooses on this display, 1 the SDL renderer.
tolu::sdl::Screen* screen(int way, std::string& why) {
    static tolu::sdl::Screen screens[2];
    static std::string reasons[2];
    static bool opened[2] = {};
    if (!opened[way]) {
        opened[way] = true;
        if (way == 1) SDL_SetHint(SDL_HINT_RENDER_DRIVER, "opengl");
        reasons[way] = screens[way].open();
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    }
    why = reasons[way];
    return why.empty() ? &screens[way] : nullptr;
}

// What changes from one present to the next: every row, the rows of one
// line of text (16 rows), nothing.
enum Change { ALL, LINE, NONE };

void BM_Present(benchmark::State& state) {
    std::string why;
    tolu::sdl::Screen* s = screen(static_cast<int>(state.range(0)), why);
    if (!s) {
        state.SkipWithError(("no window: " + why).c_str());
        return;
    }
    const auto change = static_cast<Change>(state.range(1));
    auto frame = std::make_unique<Frame>(test_frame());
    s->redraw();
    s->show(*frame);
    int i = 0;
    for (auto _ : state) {
        ++i;
        if (change == ALL) {
            *frame = i % 2 ? other_frame() : test_frame();
        } else if (change == LINE) {
            const Frame& from = i % 2 ? other_frame() : test_frame();
            const int top = 200 * WIDTH;
            std::copy(from.px + top, from.px + top + 16 * WIDTH, frame->px + top);
        }
        s->show(*frame);
    }
    state.SetLabel(s->way() + ", scale " + std::to_string(s->scale()));
}
BENCHMARK(BM_Present)
    ->ArgNames({"renderer", "change"})
    ->ArgsProduct({{0, 1}, {ALL, LINE, NONE}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
