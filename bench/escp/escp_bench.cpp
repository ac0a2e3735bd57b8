// SPDX-License-Identifier: GPL-3.0-or-later
// One page of the editor's print job (65,184 bytes): read by the printer and
// made into a PNG at 144 dpi, and into a PDF, in memory.
#include "editor_stream.h"
#include "escp.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

namespace {

using namespace tolu::escp;

// Half the pins fire on average; `full` fires all of them.
std::vector<unsigned char> page_stream(bool full) {
    std::mt19937 random(7);
    return testing::editor_stream([&](int, int) { return full ? 0xFF : random() & 0xFF; });
}

void print_to_png(benchmark::State& state) {
    std::vector<unsigned char> stream = page_stream(state.range(0) != 0);
    long dots = 0;
    for (auto _ : state) {
        Printout p = print(stream);
        if (p.pages.size() != 1) throw std::runtime_error("print_to_png: not one page");
        benchmark::DoNotOptimize(png(p.pages[0], 144));
        dots = p.dots();
    }
    state.counters["dots"] = static_cast<double>(dots);
    state.SetBytesProcessed(state.iterations() * static_cast<long>(stream.size()));
}
BENCHMARK(print_to_png)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void print_only(benchmark::State& state) {
    std::vector<unsigned char> stream = page_stream(false);
    for (auto _ : state) benchmark::DoNotOptimize(print(stream));
}
BENCHMARK(print_only)->Unit(benchmark::kMillisecond);

void print_to_pdf(benchmark::State& state) {
    std::vector<unsigned char> stream = page_stream(false);
    std::size_t size = 0;
    for (auto _ : state) {
        Printout p = print(stream);
        size = 0;
        Pdf pdf([&](std::string_view bytes) { size += bytes.size(); }, false);
        for (const Page& page : p.pages) pdf.add(page);
        pdf.finish();
    }
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(print_to_pdf)->Unit(benchmark::kMillisecond);

} // namespace
