// SPDX-License-Identifier: GPL-3.0-or-later
// F10 through tolu-script: the printer file holds the page, byte for byte,
// and the virtual printer puts every dot where the screen had ink.
#include "escp.h"
#include "run.h"
#include "shot.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <utility>

using namespace tolu::e2e;
namespace fs = std::filesystem;

namespace {

constexpr int MINX = 5, MINY = 36, MAXX = 630, MAXY = 444;

// Text pixels of the page as the printer must see them: the text is white;
// under the exclusive-or cursor white shows as blue and black as yellow.
bool ink(const Shot& s, int x, int y) {
    int c = s.pixel(x, y);
    return c == 15 || c == 1;
}

const char* page_keys = "<F5>Printing test: English, then Malayalam.<F5><Enter>"
                        "ahulxA kgct W<F5>1234567890 (x){y}[z]<F5>DWF<Enter>"
                        "<Tab>last line of the page";

} // namespace

TEST(PrintPage, TheStreamIsThePageOnTheScreen) {
    TempDir dir;
    auto run = run_script(std::string(page_keys) + "<shot before.png><F10>", dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
    Shot before = load_shot(dir.path() / "before.png");
    std::string prn = dir.read("tolu.prn");

    std::string want = "\x0C\x0A\x0A\x0A\x0A\x0D\x1B\x41\x08";
    for (int cr = MINX; cr < MAXX; cr += 8) {
        want += "\x09\x1B\x4C\x32\x03";
        for (int row = MAXY; row >= MINY; --row) {
            unsigned char b = 0;
            for (int i = 0; i < 8; ++i)
                if (ink(before, cr + i, row)) b |= static_cast<unsigned char>(0x80 >> i);
            want += static_cast<char>(b);
            want += static_cast<char>(b);
        }
        want += "\x0A\x0D";
    }
    ASSERT_EQ(prn.size(), 65184u);
    EXPECT_TRUE(prn == want);

    // The virtual printer: one sheet, each dot a screen pixel turned a quarter
    // turn (bands go across the screen, the head runs from the bottom row up).
    auto out = tolu::escp::print(
        std::span(reinterpret_cast<const unsigned char*>(prn.data()), prn.size()));
    ASSERT_EQ(out.error, "");
    ASSERT_EQ(out.pages.size(), 1u);
    const int top = 4 * 36; // four line feeds of 1/6 inch before the first band
    const int left = 576;   // the first tab stop, 0.8 inch
    std::set<std::pair<int, int>> printed, screen;
    for (const auto& d : out.pages[0].dots) {
        int band = (d.y - top) / 24, pin = (d.y - top) % 24 / tolu::escp::PIN_PITCH;
        int column = (d.x - left) / 6;
        ASSERT_EQ((d.x - left) % 6, 0);
        printed.insert({MINX + 8 * band + pin, MAXY - column / 2});
    }
    int text = 0;
    for (int y = MINY; y <= MAXY; ++y)
        for (int x = MINX; x < MINX + 8 * 79; ++x)
            if (ink(before, x, y)) {
                screen.insert({x, y});
                ++text;
            }
    EXPECT_GT(text, 500);
    EXPECT_TRUE(printed == screen) << printed.size() << " dots, " << screen.size() << " pixels";
    // every pixel prints as two dots side by side
    EXPECT_EQ(out.dots(), 2L * text);
}

TEST(PrintPage, JobsAddUpInOnePrinterFile) {
    TempDir dir;
    // keys waiting while a page prints are taken by its Esc check: a shot
    // (taken when the editor next waits for a key) keeps the rest for later
    run_script("ab<F10><shot 1.png>cd<F10>", dir);
    std::string prn = dir.read("tolu.prn");
    ASSERT_EQ(prn.size(), 2u * 65184u);
    auto out = tolu::escp::print(
        std::span(reinterpret_cast<const unsigned char*>(prn.data()), prn.size()));
    EXPECT_EQ(out.pages.size(), 2u);
}

TEST(PrintPage, EscWhilePrintingCancels) {
    TempDir dir;
    auto run = run_script("ab<F10><Esc>", dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(dir.read("tolu.prn"), "\x7F");
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
}

TEST(PrintPage, AnUnwritableDeviceAbortsAndSendsNothing) {
    TempDir dir;
    fs::create_directory(dir.path() / "tolu.prn");
    auto run = run_script("ab<F10><shot after.png>", dir);
    EXPECT_EQ(run.err, "tolu: printing aborted: " + (dir.path() / "tolu.prn").string() +
                           ": cannot write: Is a directory\nbeep 1000 Hz 1 s\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tolu.prn"));
    // the bar is clean afterwards
    Shot after = load_shot(dir.path() / "after.png");
    EXPECT_EQ(after.count(12, {2, 464, 638, 478}), 0);
    EXPECT_EQ(after.count(10, {200, 464, 540, 478}), 0);
}

// tolu.prn a FIFO (a reader that feeds a printer): opened without waiting.
// With no reader the print is aborted at once, saying why; a reader gets
// the page; a signal while the editor waits for a reader that reads nothing
// is taken, and the text kept, as at any other wait.
TEST(PrintPage, APrinterFifo) {
    std::signal(SIGPIPE, SIG_IGN);
    {
        TempDir dir;
        ASSERT_EQ(::mkfifo((dir / "tolu.prn").c_str(), 0600), 0);
        auto run = run_script("ab<F10>", dir);
        EXPECT_EQ(run.status, 3);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.err, "tolu: printing aborted: " + (dir / "tolu.prn").string() +
                               ": a FIFO with no reader (nothing reads what is printed)\n"
                               "beep 1000 Hz 1 s\n");
    }
    TempDir plain;
    run_script("ab<F10>", plain);
    const std::string page = plain.read("tolu.prn");
    for (bool reads : {true, false}) {
        SCOPED_TRACE(reads ? "a reader" : "a reader that reads nothing");
        TempDir dir;
        ASSERT_EQ(::mkfifo((dir / "tolu.prn").c_str(), 0600), 0);
        int reader = ::open((dir / "tolu.prn").c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        // a pipe smaller than the page, as a printer takes it: the editor waits
        ASSERT_GE(::fcntl(reader, F_SETPIPE_SZ, 4096), 0);
        Running running("ab<F10><shot printed.png>", dir, {"--hold"});
        std::string got;
        char buf[65536];
        // the page comes (a reader that reads nothing takes its first byte only)
        running.wait_until(
            [&] {
                pollfd p{reader, POLLIN, 0};
                if (::poll(&p, 1, 10) <= 0) return false;
                ssize_t n = ::read(reader, buf, reads ? sizeof buf : 1);
                if (n > 0) got.append(buf, static_cast<std::size_t>(n));
                return reads ? n == 0 || got.size() >= page.size() : !got.empty();
            },
            std::chrono::milliseconds(20000));
        if (reads) {
            ASSERT_TRUE(running.wait_for_file("printed.png", std::chrono::milliseconds(20000)));
            EXPECT_TRUE(got == page) << got.size() << " bytes of " << page.size();
        } else {
            ASSERT_EQ(got.size(), 1u);
        }
        running.send(SIGTERM);
        auto run = running.finish();
        EXPECT_EQ(run.signal, SIGTERM) << run.err;
        EXPECT_EQ(dir.read("Noname.tlu.save"), "ab");
        // taken while printing: the page never ended
        EXPECT_EQ(dir.exists("printed.png"), reads);
        ::close(reader);
    }
}

// The setting itself: bad values are refused at start, with the reason.
TEST(PrinterSetting, BadValuesAreRefusedAtStart) {
    TempDir dir;
    for (const char* bad : {"bogus", "raw", "raw:", "pdf:", "file:", "raw:a b", "raw:a/b"}) {
        SCOPED_TRACE(bad);
        auto run = run_script("", dir, {"--printer", bad});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(std::string("tolu-script: --printer ") + bad + ": ", 0), 0u)
            << run.err;
        RunOptions o;
        o.env = {std::string("TOLU_PRINTER=") + bad};
        run = run_script("", dir, {}, o);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(std::string("tolu-script: TOLU_PRINTER=") + bad + ": ", 0), 0u)
            << run.err;
    }
    // another file, and the option over the environment
    RunOptions o;
    o.env = {"TOLU_PRINTER=raw:nosuch"};
    auto run = run_script("ab<F10>", dir, {"--printer", "file:other.prn"}, o);
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
    EXPECT_EQ(dir.read("other.prn").size(), 65184u);
    EXPECT_FALSE(dir.exists("tolu.prn"));
}
