// SPDX-License-Identifier: GPL-3.0-or-later
// The printer driver's byte stream, exactly, and the print command's
// messages, colours and beep.
#include "harness.h"

#include "editor/screen.h"
#include "frame/frame.h"
#include "machine/pc.h"
#include "machine/printer_device.h"
#include "print/print.h"
#include "print/qzprntr.h"

#include "escp.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

using namespace tolu;
using tolu::test::Editor;
using Bytes = std::vector<int>;

namespace {

struct Recorder : host::PrinterPort {
    std::uint8_t state = 0x90;
    Bytes bytes;
    std::vector<std::size_t> resets; // after how many bytes the printer was initialised
    std::uint8_t status() override { return state; }
    void put(std::uint8_t b) override { bytes.push_back(b); }
    void reset() override { resets.push_back(bytes.size()); }
};

// An editor whose printer is a recorder.
struct Bench {
    Editor ed;
    Recorder port;
    Bench() { ed.host.port = &port; }
};

const Bytes prologue = {0x0A, 0x0D, 0x1B, 0x41, 0x08};
const Bytes newsheet = {0x0C, 0x0A, 0x0A, 0x0A};

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace

TEST(PrinterStream, SmallRegions) {
    struct Pixel {
        int x, y, colour;
    };
    struct Case {
        const char* what;
        int minx, miny, maxx, maxy, strt, bkcol;
        std::vector<Pixel> lit;
        Bytes want;
    };
    const Bytes band1 = {0x09, 0x1B, 0x4C, 0x02, 0x00}; // one row: two column bytes
    const Bytes end = {0x0A, 0x0D};
    const std::vector<Case> cases = {
        {"leftmost pixel is the top pin",
         0,
         0,
         8,
         0,
         0,
         0,
         {{0, 0, 15}},
         join({prologue, band1, {0x80, 0x80}, end})},
        {"rightmost pixel is the bottom pin",
         0,
         0,
         8,
         0,
         0,
         0,
         {{7, 0, 15}},
         join({prologue, band1, {0x01, 0x01}, end})},
        {"all eight",
         0,
         0,
         8,
         0,
         0,
         0,
         {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5}, {5, 0, 6}, {6, 0, 7}, {7, 0, 8}},
         join({prologue, band1, {0xFF, 0xFF}, end})},
        {"a new sheet first", 0, 0, 8, 0, 1, 0, {}, join({newsheet, prologue, band1, {0, 0}, end})},
        {"rows go from the bottom up",
         0,
         0,
         8,
         1,
         0,
         0,
         {{0, 1, 15}, {7, 0, 15}},
         join({prologue, {0x09, 0x1B, 0x4C, 0x04, 0x00, 0x80, 0x80, 0x01, 0x01}, end})},
        {"the last band passes maxx",
         0,
         0,
         9,
         0,
         0,
         0,
         {{8, 0, 15}, {15, 0, 15}},
         join({prologue, band1, {0, 0}, end, band1, {0x81, 0x81}, end})},
        {"only the background colour does not print",
         0,
         0,
         8,
         0,
         0,
         8,
         {{0, 0, 8}, {1, 0, 15}, {2, 0, 0}, {7, 0, 14}},
         join({prologue, band1, {0x61, 0x61}, end})},
        {"maxx <= minx: the prologue only", 8, 0, 8, 0, 0, 0, {{8, 0, 15}}, prologue},
        {"maxy < miny: empty bands",
         0,
         1,
         8,
         0,
         0,
         0,
         {},
         join({prologue, {0x09, 0x1B, 0x4C, 0, 0}, end})},
        {"a band count above 255",
         0,
         0,
         8,
         199,
         0,
         0,
         {},
         join({prologue, {0x09, 0x1B, 0x4C, 144, 1}, Bytes(400, 0), end})},
    };
    for (const Case& c : cases) {
        Bench b;
        cleardevice();
        // the background of the region in bkcol, then the lit pixels
        setfillstyle(SOLID_FILL, c.bkcol);
        bar(0, 0, 20, 250);
        for (const Pixel& p : c.lit) putpixel(p.x, p.y, p.colour);
        printer pr;
        EXPECT_EQ(pr.printpage(c.minx, c.miny, c.maxx, c.maxy, c.strt, c.bkcol), 1) << c.what;
        EXPECT_EQ(b.port.bytes, c.want) << c.what;
    }
}

TEST(PrinterStream, TheTextArea) {
    Bench b;
    cleardevice();
    printer pr;
    ASSERT_EQ(pr.printpage(5, 36, 630, 444, 1, 0), 1);
    const Bytes& s = b.port.bytes;
    ASSERT_EQ(s.size(), 65184u);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 9), join({newsheet, prologue}));
    for (int band = 0; band < 79; ++band) {
        std::size_t at = 9 + static_cast<std::size_t>(band) * (5 + 818 + 2);
        EXPECT_EQ(Bytes(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at) + 5),
                  (Bytes{0x09, 0x1B, 0x4C, 0x32, 0x03}))
            << band;
        EXPECT_EQ(s[at + 5 + 818], 0x0A);
        EXPECT_EQ(s[at + 5 + 819], 0x0D);
    }
}

TEST(PrinterStream, StatusDecides) {
    struct Case {
        std::uint8_t status;
        int result;
        bool sent;
    };
    // out of paper at the start: nothing sent; an I/O error still standing
    // once the page is sent: the page did not print
    for (Case c : {Case{0x30, 0, false}, Case{0x20, 0, false}, Case{0x90, 1, true},
                   Case{0x10, 1, true}, Case{0x08, 0, true}, Case{0x98, 0, true}}) {
        Bench b;
        b.port.state = c.status;
        printer pr;
        EXPECT_EQ(pr.printpage(0, 0, 8, 0, 1, 0), c.result) << int(c.status);
        EXPECT_EQ(b.port.bytes.empty(), !c.sent) << int(c.status);
    }
}

namespace {
// A port whose writes fail from the n-th byte on: the status request after
// it tells of an I/O error, once.
struct FailingPort : Recorder {
    std::size_t fail_from = 0;
    bool failed = false;
    std::uint8_t status() override {
        std::uint8_t s = failed ? 0x98 : 0x90;
        failed = false;
        return s;
    }
    void put(std::uint8_t b) override {
        if (bytes.size() < fail_from && !failed)
            Recorder::put(b);
        else
            failed = true;
    }
};
} // namespace

TEST(PrinterStream, AFailedWriteAbortsThePage) {
    const Bytes whole =
        join({newsheet, prologue, {0x09, 0x1B, 0x4C, 0x02, 0x00, 0, 0, 0x0A, 0x0D}});
    for (std::size_t from : {std::size_t{0}, std::size_t{7}, whole.size() - 1}) {
        Editor ed;
        FailingPort port;
        port.fail_from = from;
        ed.host.port = &port;
        cleardevice();
        printer pr;
        EXPECT_EQ(pr.printpage(0, 0, 8, 0, 1, 0), 0) << from;
        EXPECT_EQ(port.bytes, Bytes(whole.begin(), whole.begin() + static_cast<long>(from)));
        // the next page on the mended printer prints
        port.fail_from = 1000;
        port.bytes.clear();
        EXPECT_EQ(pr.printpage(0, 0, 8, 0, 1, 0), 1) << from;
        EXPECT_EQ(port.bytes, whole);
    }
}

// The printer file: what is put reaches it, and a write the file did not take
// shows in the status once.
TEST(PrinterDevice, StatusTellsOfFailedWrites) {
    tolu::test::InTempDir dir;
    std::filesystem::create_directory("folder");
    struct Case {
        const char* path;
        std::size_t bytes;
        std::uint8_t after, again;
    };
    const Case cases[] = {
        {"tolu.prn", 70000, 0x90, 0x90}, // more than any stream buffer
        {"/dev/full", 3, 0x98, 0x90},    // held back until the status flushes it
        {"/dev/full", 70000, 0x98, 0x90},
        {"folder", 3, 0x30, 0x30},
    };
    for (const Case& c : cases) {
        host::PrinterDevice device(c.path);
        EXPECT_EQ(device.status(), c.path == std::string("folder") ? 0x30 : 0x90) << c.path;
        for (std::size_t i = 0; i < c.bytes; ++i) device.put(static_cast<std::uint8_t>(i));
        EXPECT_EQ(device.status(), c.after) << c.path << " " << c.bytes;
        EXPECT_EQ(device.status(), c.again) << c.path << " " << c.bytes;
    }
    EXPECT_EQ(std::filesystem::file_size("tolu.prn"), 70000u);
}

// The printer file as a FIFO (a reader that feeds a printer) or a device:
// opened without waiting, written as fast as its reader takes the bytes,
// never waited on for ever; while it waits the host has its turn.
TEST(PrinterDevice, FifosAreNeverWaitedOnForEver) {
    tolu::test::InTempDir dir;
    std::signal(SIGPIPE, SIG_IGN); // as the hosts have it: a write to a closed pipe fails
    ASSERT_EQ(::mkfifo("prn", 0600), 0);
    struct Case {
        const char* what;
        std::size_t bytes;
        enum Reader { none, reads, stalls, leaves } reader;
        std::uint8_t start, end;
        const char* reason; // on standard error, "" none
    };
    const Case cases[] = {
        {"no reader: out of paper at once", 10, Case::none, 0x30, 0x30, "a FIFO with no reader"},
        {"a reader: every byte, then the end of the job", 70000, Case::reads, 0x90, 0x90, ""},
        {"a reader that reads nothing", 70000, Case::stalls, 0x90, 0x98, "took no byte for 0.3 s"},
        {"a reader that goes away", 70000, Case::leaves, 0x90, 0x98,
         "cannot write: its reader went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int reader = c.reader == Case::none ? -1 : ::open("prn", O_RDONLY | O_NONBLOCK);
        std::string got;
        int turns = 0;
        host::PrinterDevice device("prn", std::chrono::milliseconds(300));
        device.on_wait([&] {
            ++turns;
            char buf[65536];
            if (c.reader == Case::reads)
                for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
            if (c.reader == Case::leaves && reader >= 0) {
                ::close(reader);
                reader = -1;
            }
            return false;
        });
        testing::internal::CaptureStderr();
        EXPECT_EQ(device.status(), c.start);
        for (std::size_t i = 0; i < c.bytes; ++i) device.put(static_cast<std::uint8_t>(i));
        EXPECT_EQ(device.status(), c.end);
        std::string err = testing::internal::GetCapturedStderr();
        if (*c.reason)
            EXPECT_NE(err.find(std::string("tolu: printing aborted: prn: ") + c.reason),
                      std::string::npos)
                << err;
        else
            EXPECT_EQ(err, "");
        if (c.reader == Case::reads) {
            char buf[65536];
            for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
            ASSERT_EQ(got.size(), c.bytes);
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(static_cast<std::uint8_t>(got[i]), static_cast<std::uint8_t>(i));
            EXPECT_EQ(::read(reader, buf, 1), 0); // the end of the job: closed
        }
        if (c.reader != Case::none) {
            EXPECT_GT(turns, 0);
        }
        if (reader >= 0) ::close(reader);
    }
}

// A key waiting while the device takes nothing: put returns, so that the
// driver can look for Esc.
TEST(PrinterDevice, AKeyWaitingEndsTheWait) {
    tolu::test::InTempDir dir;
    ASSERT_EQ(::mkfifo("prn", 0600), 0);
    int reader = ::open("prn", O_RDONLY | O_NONBLOCK);
    host::PrinterDevice device("prn", std::chrono::milliseconds(300));
    int turns = 0;
    device.on_wait([&] { return ++turns > 0; });
    EXPECT_EQ(device.status(), 0x90);
    // far more than the pipe takes, and none of it waited for (or this
    // would take hours)
    for (std::size_t i = 0; i < 100000; ++i) device.put(0);
    EXPECT_GT(turns, 0);
    // a cancel: the job ends; what the reader does not take is given up
    testing::internal::CaptureStderr();
    device.reset();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tolu: printing aborted: prn: took no byte for 0.3 s (a reader that stopped "
              "reading?)\n");
    char buf[65536];
    std::size_t got = 0;
    for (ssize_t n; (n = ::read(reader, buf, sizeof buf)) > 0;) got += static_cast<std::size_t>(n);
    EXPECT_GT(got, 0u);
    EXPECT_EQ(::read(reader, buf, 1), 0); // closed
    ::close(reader);
    // the next job starts afresh
    EXPECT_EQ(device.status(), 0x30); // no reader now
}

TEST(PrinterStream, KeysWaiting) {
    {
        Bench b;
        cleardevice(); // Esc before the call: only 7Fh goes out
        b.ed.host.type("<Esc>");
        printer pr;
        EXPECT_EQ(pr.printpage(0, 0, 8, 0, 1, 0), 0);
        EXPECT_EQ(b.port.bytes, Bytes{0x7F});
    }
    {
        Bench b;
        cleardevice(); // another key is taken and dropped; then an arrow, both its bytes
        b.ed.host.type("q<Left>");
        printer pr;
        EXPECT_EQ(pr.printpage(0, 0, 8, 1, 0, 0), 1);
        EXPECT_EQ(b.port.bytes.size(), prologue.size() + 5 + 4 + 2);
        EXPECT_TRUE(b.ed.host.keys.empty());
        EXPECT_EQ(kbhit(), 0);
    }
    {
        Bench b;
        cleardevice(); // Esc while the page prints: 7Fh where the stream stands, then blank
        b.ed.host.type("<Esc>");   // columns to the end of the band (they print nothing)
        b.ed.host.quiet_polls = 3; // the check before the prologue and two column pairs
        printer pr;
        EXPECT_EQ(pr.printpage(0, 0, 8, 9, 0, 0), 0);
        Bytes want =
            join({prologue, {0x09, 0x1B, 0x4C, 20, 0}, {0, 0, 0, 0}, {0x7F}, Bytes(15, 0)});
        EXPECT_EQ(b.port.bytes, want);
        // then the printer is initialised: the job ends (a print queue drops it)
        EXPECT_EQ(b.port.resets, std::vector<std::size_t>{want.size()});
        // the next page is whole
        b.port.bytes.clear();
        EXPECT_EQ(pr.printpage(0, 0, 8, 9, 0, 0), 1);
        EXPECT_EQ(b.port.bytes.size(), prologue.size() + 5 + 20 + 2);
        EXPECT_EQ(b.port.resets.size(), 1u);
    }
    for (int quiet : {0, 1, 410, 3 * 410}) {
        Bench b; // Esc before the prologue, at the first pair, at a band's end: no band open
        b.ed.host.type("<Esc>");
        b.ed.host.quiet_polls = quiet;
        cleardevice();
        printer pr;
        EXPECT_EQ(pr.printpage(5, 36, 630, 444, 1, 0), 0);
        const Bytes& s = b.port.bytes;
        // the 7Fh is a column byte or stands alone; blank to the band's end
        std::size_t at = std::find(s.begin(), s.end(), 0x7F) - s.begin();
        ASSERT_LT(at, s.size()) << quiet;
        std::size_t band_start = quiet == 0 ? at : 9 + (at - 9) / 825 * 825 + 5;
        EXPECT_EQ(s.size(), quiet == 0 ? 1 : band_start + 818) << quiet;
        EXPECT_TRUE(std::all_of(s.begin() + static_cast<long>(at) + 1, s.end(), [](int c) {
            return c == 0;
        })) << quiet;
        EXPECT_EQ(b.port.resets.size(), 1u) << quiet;
    }
}

// After a page cancelled inside a band, the next page prints whole on the
// printer: the cut band was finished with blank columns. The virtual
// printer names the cut.
TEST(PrinterStream, ThePageAfterACancelPrintsWhole) {
    Bench b;
    b.ed.run("<F5>Hello<F5>ahulxA kgct");
    b.ed.host.type("<Esc>");
    b.ed.host.quiet_polls = 1000; // in the third band
    print();
    ASSERT_EQ(b.ed.host.keys.size(), 0u);
    const std::size_t cut = b.port.bytes.size();
    print();
    Bytes alone = Bytes(b.port.bytes.begin() + static_cast<long>(cut), b.port.bytes.end());
    ASSERT_EQ(alone.size(), 65184u);
    std::vector<unsigned char> prn(b.port.bytes.begin(), b.port.bytes.end());
    escp::Printout out = escp::print(prn);
    EXPECT_EQ(out.error, "");
    ASSERT_EQ(out.pages.size(), 2u);
    ASSERT_EQ(out.cuts.size(), 1u);
    // polls: one before the prologue, 409 in each band
    EXPECT_EQ(out.cuts[0].offset, 9 + 2 * 825 + 5 + 2 * (1000 - 1 - 2 * 409));
    // the second sheet as the same page prints after a whole one
    std::vector<unsigned char> twice(alone.begin(), alone.end());
    twice.insert(twice.end(), alone.begin(), alone.end());
    EXPECT_TRUE(out.pages[1].dots == escp::print(twice).pages[1].dots);
}

namespace {
// What the status bar's message area shows while the beep sounds.
struct Seen {
    int colour10 = 0, colour12 = 0, others = 0;
};
} // namespace

TEST(PrintCommand, MessagesBeepAndCursor) {
    struct Case {
        const char* what;
        std::uint8_t status;
        const char* keys;
        bool over;
        std::size_t bytes;
        const char* device = nullptr; // a printer file instead of the recorder
    };
    const Case cases[] = {
        {"complete", 0x90, "", true, 65184},
        {"out of paper", 0x30, "", false, 0},
        {"cancelled", 0x90, "<Esc>", false, 1},
        {"the printer failed", 0x98, "", false, 65184},
        {"a full disk", 0x90, "", false, 0, "/dev/full"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.port.state = c.status;
        std::optional<host::PrinterDevice> device;
        if (c.device) b.ed.host.port = &device.emplace(c.device);
        b.ed.run("<F5>Hello<F5>ahulxA");
        host::Frame before = host::frame();
        b.ed.host.type(c.keys);
        Seen seen;
        b.ed.host.on_pause = [&](const host::Frame& fr) {
            for (int y = 464; y <= 478; ++y)
                for (int x = 200; x < 540; ++x) {
                    int col = fr.px[y * host::WIDTH + x];
                    seen.colour10 += col == 10;
                    seen.colour12 += col == 12;
                    seen.others += col != 8 && col != 10 && col != 12;
                }
        };
        print();
        EXPECT_EQ(b.port.bytes.size(), c.bytes) << c.what;
        ASSERT_EQ(b.ed.host.tones.size(), 1u) << c.what;
        EXPECT_EQ(b.ed.host.tones[0], (std::pair<int, unsigned>(1000, 1000))) << c.what;
        EXPECT_GT(c.over ? seen.colour10 : seen.colour12, 30) << c.what;
        EXPECT_EQ(c.over ? seen.colour12 : seen.colour10, 0) << c.what;
        EXPECT_EQ(seen.others, 0) << c.what;
        // afterwards the screen is as before: no message, the cursor back
        EXPECT_EQ(std::memcmp(before.px, host::frame().px, sizeof before.px), 0) << c.what;
        EXPECT_EQ(scr.curon, 1);
    }
}

TEST(PrintCommand, TheCursorIsNotPrinted) {
    Bench b;
    b.ed.run("<F10>"); // an empty page with the cursor at the top left
    ASSERT_EQ(b.port.bytes.size(), 65184u);
    // after each band header, 818 column bytes, all blank
    for (std::size_t band = 0; band < 79; ++band) {
        std::size_t at = 9 + band * 825 + 5;
        for (std::size_t i = at; i < at + 818; ++i) ASSERT_EQ(b.port.bytes[i], 0) << i;
    }
}
