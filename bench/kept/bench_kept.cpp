// SPDX-License-Identifier: GPL-3.0-or-later
// What the kept copy of unsaved text costs. A key through the editor's key
// loop (dokey), typed in the middle of a full page of a document, with the
// host looking at the text before each key as the window and tolu-script do
// (Keeper::look and tick, the copy never due) and without; and one copy
// written (a new file, flushed to the disk, named).
#include "buffer/buffer.h"
#include "editor/screen.h"
#include "files/filec.h"
#include "frame/frame.h"
#include "machine/host.h"
#include "machine/keeper.h"
#include "machine/pc.h"
#include "machine/rescue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

using namespace tolu;

namespace {

// Types k and Backspace in turn, so that the document keeps its length.
class Typist : public host::Host {
  public:
    bool keeping = false;
    host::Keeper keeper;
    std::string open_display() override { return {}; }
    void close_display() override {}
    host::Key read_key(const host::Frame&) override {
        if (keeping) {
            keeper.look(0); // on a clock that stands still: the copy never falls due
            keeper.tick(0);
        }
        next_ = !next_;
        return next_ ? host::Key{'k', 0x25} : host::Key{8, 0x0E};
    }
    bool key_waiting(const host::Frame&) override { return false; }
    void speaker(int) override {}
    void pause(const host::Frame&, unsigned) override {}
    [[noreturn]] void terminate(int status) override { std::exit(status); }

  private:
    bool next_ = false;
};

Typist typist;

// The editor on an unsaved document of `size` bytes of words in both
// scripts, the cursor in the middle of the page (or of the text).
void document(int size) {
    static bool started = false;
    if (!started) {
        auto dir = std::filesystem::temp_directory_path() / "tolu-bench-kept";
        std::filesystem::create_directories(dir);
        std::filesystem::copy_file(TOLU_FONT_FILE, dir / "qzxmal1.fnt",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(TOLU_FONT_REF, dir / "qzxmal1.ref",
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::current_path(dir);
        host::install(&typist);
        startup();
        started = true;
    }
    std::mt19937 rng(1);
    std::string text;
    while (static_cast<int>(text.size()) < size) {
        int len = 2 + static_cast<int>(rng() % 7);
        for (int i = 0; i < len; ++i) text += static_cast<char>('a' + rng() % 26);
        unsigned r = rng() % 40;
        text += r == 0 ? '\r' : r == 1 ? '\x02' : ' ';
    }
    text.resize(static_cast<std::size_t>(size));
    std::copy(text.begin(), text.end(), buff);
    bufsize = size;
    buff[bufsize] = 0;
    f.saved = 0;
    scr.redraw();
    for (int i = 0; i < 17; ++i) scr.up();
}

void Key(benchmark::State& state) {
    typist.keeping = state.range(1) != 0;
    document(static_cast<int>(state.range(0)) - 1);
    for (auto _ : state) dokey();
    typist.keeping = false;
    host::drop_copy();
}
BENCHMARK(Key)
    ->ArgNames({"bytes", "kept"})
    ->Args({9999, 0})
    ->Args({9999, 1})
    ->Args({200, 0})
    ->Args({200, 1})
    ->Unit(benchmark::kMicrosecond);

// One copy of a full document written over the last one (TMPDIR's disk).
void CopyWritten(benchmark::State& state) {
    document(9999);
    for (auto _ : state) {
        buff[0] = buff[0] == 'a' ? 'b' : 'a'; // a change each time
        host::keep_copy();
    }
    host::drop_copy();
}
BENCHMARK(CopyWritten)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
