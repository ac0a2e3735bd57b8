// One page of the editor's print job (65,184 bytes): read by the printer and
// written as a PNG at 144 dpi, and as a PDF.
#include "editor_stream.h"
#include "escp.h"
#include "render.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <stdexcept>

namespace {

using namespace tolu::escp;

// Half the pins fire on average; `full` fires all of them.
std::vector<unsigned char> page_stream(bool full) {
    std::mt19937 random(7);
    return testing::editor_stream([&](int, int) { return full ? 0xFF : random() & 0xFF; });
}

std::string out_file(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

void print_to_png(benchmark::State& state) {
    std::vector<unsigned char> stream = page_stream(state.range(0) != 0);
    std::string png = out_file("tolu-escp-bench.png");
    long dots = 0;
    for (auto _ : state) {
        Printout p = print(stream);
        if (p.pages.size() != 1 || !write_png(p.pages[0], 144, png).empty())
            throw std::runtime_error("print_to_png: no page written");
        dots = p.dots();
    }
    std::filesystem::remove(png);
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
    std::string pdf = out_file("tolu-escp-bench.pdf");
    for (auto _ : state) {
        Printout p = print(stream);
        if (!write_pdf(p.pages, pdf).empty()) throw std::runtime_error("print_to_pdf: not written");
    }
    std::filesystem::remove(pdf);
}
BENCHMARK(print_to_pdf)->Unit(benchmark::kMillisecond);

} // namespace
