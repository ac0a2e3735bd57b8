// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's costly operations on a full page of a 9999-byte document.
#include "buffer/buffer.h"
#include "editor/screen.h"
#include "frame/frame.h"
#include "machine/host.h"
#include "machine/pc.h"
#include "machine/printer_device.h"
#include "print/print.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace tolu;

namespace {

// A host that never waits: the benchmark calls the editor directly.
class Quiet : public host::Host {
  public:
    std::string open_display() override { return {}; }
    void close_display() override {}
    host::Key read_key(const host::Frame&) override { return {27, 1}; }
    bool key_waiting(const host::Frame&) override { return false; }
    void speaker(int) override {}
    void pause(const host::Frame&, unsigned) override {}
    [[noreturn]] void terminate(int status) override { std::exit(status); }
    host::PrinterPort* port = nullptr; // set: the printer
    host::PrinterPort& printer() override { return port ? *port : host::Host::printer(); }
};

Quiet quiet;

// Starts the editor on a document of 9999 bytes of words and line breaks in
// both scripts, the page at the top, the cursor in the middle of the page.
void document() {
    static bool started = false;
    if (!started) {
        auto dir = std::filesystem::temp_directory_path() / "tolu-bench";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(TOLU_FONT_FILE, dir / "qzxmal1.fnt",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(TOLU_FONT_REF, dir / "qzxmal1.ref",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::current_path(dir);
        host::install(&quiet);
        startup();
        started = true;
    }
    std::mt19937 rng(1);
    std::string text;
    while (text.size() < 9999) {
        int len = 2 + static_cast<int>(rng() % 7);
        for (int i = 0; i < len; ++i) text += static_cast<char>('a' + rng() % 26);
        unsigned r = rng() % 40;
        text += r == 0 ? '\r' : r == 1 ? '\x02' : ' ';
    }
    text.resize(9999);
    std::copy(text.begin(), text.end(), buff);
    bufsize = 9999;
    buff[bufsize] = 0;
    scr.redraw();
    for (int i = 0; i < 17; ++i) scr.up(); // the middle of the page
}

// Room for one more byte: the document loses its last byte.
void make_room() {
    --bufsize;
    buff[bufsize] = 0;
}

void TypeInTheMiddle(benchmark::State& state) {
    document();
    make_room();
    for (auto _ : state) {
        ascii = 'k';
        scr.updtbuff();
        state.PauseTiming();
        ascii = 8;
        scr.updtbuff();
        state.ResumeTiming();
    }
}
BENCHMARK(TypeInTheMiddle)->Unit(benchmark::kMicrosecond);

void BackspaceInTheMiddle(benchmark::State& state) {
    document();
    make_room();
    for (auto _ : state) {
        state.PauseTiming();
        ascii = 'k';
        scr.updtbuff();
        state.ResumeTiming();
        ascii = 8;
        scr.updtbuff();
    }
}
BENCHMARK(BackspaceInTheMiddle)->Unit(benchmark::kMicrosecond);

void WholeDocumentRedraw(benchmark::State& state) {
    document();
    for (auto _ : state) scr.redraw();
}
BENCHMARK(WholeDocumentRedraw)->Unit(benchmark::kMicrosecond);

void ScrollDown(benchmark::State& state) {
    document();
    for (auto _ : state) {
        state.PauseTiming();
        scr.redraw();
        state.ResumeTiming();
        scr.nxtln(0);
    }
}
BENCHMARK(ScrollDown)->Unit(benchmark::kMicrosecond);

void ScrollUp(benchmark::State& state) {
    document();
    for (auto _ : state) {
        state.PauseTiming();
        scr.redraw();
        scr.nxtln(0);
        lnendno = 0;
        state.ResumeTiming();
        scr.preln();
    }
}
BENCHMARK(ScrollUp)->Unit(benchmark::kMicrosecond);

// The print command on a full page: 65,184 bytes to the printer file.
void PrintPage(benchmark::State& state) {
    document();
    host::PrinterDevice device("bench.prn");
    quiet.port = &device;
    for (auto _ : state) {
        print();
        device.flush();
        state.PauseTiming();
        std::filesystem::remove("bench.prn");
        state.ResumeTiming();
    }
    quiet.port = nullptr;
}
BENCHMARK(PrintPage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
