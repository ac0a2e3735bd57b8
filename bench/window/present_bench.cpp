// One present of the window program: palette to pixels, texture upload,
// render. The last two need a display; without one they are skipped.
#include "platform/sdl/pixels.h"
#include "platform/sdl/screen.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tolu::host::Frame;
using tolu::host::HEIGHT;
using tolu::host::WIDTH;

// A busy picture: every colour, changing along each row.
const Frame& test_frame() {
    static const std::unique_ptr<Frame> f = [] {
        auto p = std::make_unique<Frame>();
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x)
                p->px[y * WIDTH + x] = static_cast<std::uint8_t>((x / 3 + y) & 15);
        return p;
    }();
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

// The window, opened once for all the benchmarks that need it.
tolu::sdl::Screen* screen(std::string& why) {
    static tolu::sdl::Screen s;
    static const std::string reason = s.open();
    why = reason;
    return reason.empty() ? &s : nullptr;
}

void BM_Upload(benchmark::State& state) {
    std::string why;
    tolu::sdl::Screen* s = screen(why);
    if (!s) {
        state.SkipWithError(("no display: " + why).c_str());
        return;
    }
    for (auto _ : state) s->upload(test_frame());
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_Upload);

void BM_Present(benchmark::State& state) {
    std::string why;
    tolu::sdl::Screen* s = screen(why);
    if (!s) {
        state.SkipWithError(("no display: " + why).c_str());
        return;
    }
    for (auto _ : state) s->show(test_frame());
    state.SetBytesProcessed(state.iterations() * WIDTH * HEIGHT);
}
BENCHMARK(BM_Present);

} // namespace
