// SPDX-License-Identifier: GPL-3.0-or-later
// The tolu-escp program: options, messages and exit statuses, cut streams,
// the PNG and PDF files and what happens when they cannot be written.
#include "editor_stream.h"
#include "escp.h"
#include "process.h"
#include "render.h"
#include "sealed.h"
#include "temp_dir.h"

#include "io/png.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tolu::escp {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using e2e::TempDir;

const Bytes DOT = {0x1B, 'K', 1, 0, 0x80};

std::string as_text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Runs tolu-escp in dir through the shell; returns its exit status and what it
// wrote to stderr. `before` runs first in the same shell (ulimit and the like).
int run_tool(const TempDir& dir, const std::string& args, std::string& err,
             const std::string& before = "") {
    std::string command = "cd \"" + dir.path().string() + "\" && " + before +
                          " \"" TOLU_ESCP_TOOL "\" " + args + " 2>.err; echo $? >.rc";
    if (std::system(tolu::test::dev_sealed(command).c_str()) != 0) return -1;
    err = dir.read(".err");
    int rc = std::stoi(dir.read(".rc"));
    fs::remove(dir / ".err");
    fs::remove(dir / ".rc");
    return rc;
}

std::vector<std::string> names(const TempDir& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t pdf_pages(const std::string& pdf) {
    std::size_t pages = 0;
    for (std::size_t at = pdf.find("/Type /Page"); at != std::string::npos;
         at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at, 12, "/Type /Pages") != 0;
    return pages;
}

// The grey of a pixel of a PNG read back (black 0, white 255).
int grey(const io::png::Image& image, int x, int y) {
    std::size_t at = static_cast<std::size_t>(y * image.width + x);
    return image.palette.empty() ? image.pixels[3 * at]
                                 : int(image.palette[image.pixels[at]] & 0xFF);
}

TEST(EscpTool, UsageAndBadInput) {
    TempDir dir;
    std::string err;
    EXPECT_EQ(run_tool(dir, "", err), 2);
    EXPECT_EQ(err, "tolu-escp: no input IN.prn named\n"
                   "Try 'tolu-escp --help' for more information.\n");
    for (const char* bad :
         {"--dpi 5 in.prn", "--dpi 72x in.prn", "a.prn b.prn", "--png", "--paper a5 in.prn",
          "--paper 210x297 in.prn", "--paper 0.5x11in in.prn", "--paper 8.5x30in in.prn",
          "--paper 8.5.1x11in in.prn", "--margins 1in in.prn", "--margins 5in,0 in.prn",
          "--table cp850 in.prn", "--carriage 136 in.prn"})
        EXPECT_EQ(run_tool(dir, bad, err), 2) << bad;

    EXPECT_EQ(run_tool(dir, "missing.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: missing.prn: cannot open: No such file or directory\n");
    EXPECT_EQ(run_tool(dir, ".", err), 1);
    EXPECT_EQ(err, "tolu-escp: .: cannot read: Is a directory\n");
    dir.write("empty.prn", "");
    EXPECT_EQ(run_tool(dir, "--png out.png empty.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: empty.prn: empty file, nothing to print\n");
    dir.write("blank.prn", "\x0C\x0A");
    EXPECT_EQ(run_tool(dir, "--png out.png --pdf out.pdf blank.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: blank.prn: nothing printed (0 pages, 0 dots; skipped: 0)\n");
    EXPECT_EQ(names(dir), (std::vector<std::string>{"blank.prn", "empty.prn"}));
}

// A bad value is named, with why, then the line that points to --help.
TEST(EscpTool, BadValuesAreNamed) {
    TempDir dir;
    std::string err;
    struct Case {
        const char* args;
        const char* message;
    };
    const Case cases[] = {
        {"--dpi 5000 in.prn", "--dpi 5000: must be from 10 to 720"},
        {"--dpi 9 in.prn", "--dpi 9: must be from 10 to 720"},
        {"--dpi nan in.prn", "--dpi nan: not a whole number (one from 10 to 720)"},
        {"--dpi 99999999999999999999 in.prn", "--dpi 99999999999999999999: must be from 10 to 720"},
        {"--paper 0x0mm in.prn", "--paper 0x0mm: the sheet must be 1 to 24 inches either way"},
        {"--paper 1e9x1e9in in.prn",
         "--paper 1e9x1e9in: \"1e9\" is not a number (digits and at most one point)"},
        {"--paper 99999999999999999999x11in in.prn",
         "--paper 99999999999999999999x11in: the sheet must be 1 to 24 inches either way"},
        {"--paper a5 in.prn",
         "--paper a5: must be a4, letter or WxH in inches or millimetres, such as 8.5x12in"},
        {"--margins junk in.prn",
         "--margins junk: must be LEFT,TOP, such as 0.25in,0.5in or 6mm,0"},
        {"--margins junk,0 in.prn",
         "--margins junk,0: a length needs its unit, in or mm (such as 0.5in or 12mm)"},
        {"--margins 5in,0 in.prn",
         "--margins 5in,0: the left margin must be at most 4.13in (half the sheet)"},
        {"--paper letter --margins 0,6in in.prn",
         "--margins 0,6in: the top margin must be at most 5.50in (half the sheet)"},
        {"--table cp850 in.prn", "--table cp850: must be pc437 or italic"},
        {"--png", "--png: a value must follow"},
        {"--frobnicate in.prn", "--frobnicate: no such option"},
        {"a.prn b.prn", "b.prn: one input only (a.prn is the input)"},
        {"--upright", "no input IN.prn named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run_tool(dir, c.args, err), 2);
        EXPECT_EQ(err, "tolu-escp: " + std::string(c.message) +
                           "\nTry 'tolu-escp --help' for more information.\n");
    }
}

// A print cancelled with Esc halfway through a band leaves the job cut short
// in tolu.prn: the jobs before it and the cut one print, up to the cut.
TEST(EscpTool, PrintsACutStreamUpToTheCut) {
    TempDir dir;
    std::string err;
    Bytes job = testing::editor_stream([](int band, int) { return band < 4 ? 0x80 : 0; });
    Bytes cut = job;
    cut.insert(cut.end(), job.begin(), job.begin() + 3000);
    dir.write("tolu.prn", as_text(cut));
    ASSERT_EQ(run_tool(dir, "--png out.png --pdf out.pdf --dpi 72 tolu.prn", err), 0) << err;
    EXPECT_EQ(err, "tolu-escp: tolu.prn: at byte 67669 (10855h): truncated ESC L: 818 column "
                   "bytes announced, only 511 follow; printed up to there\n"
                   "tolu-escp: 2 pages, 6237 dots; skipped: 0\n");
    EXPECT_EQ(pdf_pages(dir.read("out.pdf")), 2u);
    io::png::Image second;
    ASSERT_EQ(io::png::read((dir / "out-2.png").string(), second), "");
    // The fourth band of the second job ends after 511 columns of 1/120 inch,
    // right of 0.8 inch. It is 4/9 inch + 3/9 inch down: the job's four line
    // feeds are 8/72 inch, the line spacing the first job left set.
    const int band = 32 + 3 * 8;
    EXPECT_EQ(grey(second, 58, band), 0);
    EXPECT_EQ(grey(second, 363, band), 0); // 57.6 + 510 x 0.6
    EXPECT_EQ(grey(second, 365, band), 255);
    EXPECT_EQ(grey(second, 58, band + 8), 255);
}

TEST(EscpTool, WritesPngAndPdf) {
    TempDir dir;
    std::string err;
    // Every screen row of band 0 fires the top pin.
    Bytes editor = testing::editor_stream([](int band, int) { return band == 0 ? 0x80 : 0; });
    dir.write("tolu.prn", as_text(editor));
    ASSERT_EQ(run_tool(dir, "--png page.png --pdf page.pdf --dpi 72 --paper letter tolu.prn", err),
              0)
        << err;
    EXPECT_EQ(err, "tolu-escp: 1 page, 818 dots; skipped: 0\n");
    std::string pdf = dir.read("page.pdf");
    EXPECT_EQ(pdf_pages(pdf), 1u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 612 792]"), std::string::npos);
    EXPECT_EQ(pdf.find("/Rotate"), std::string::npos);

    io::png::Image image;
    ASSERT_EQ(io::png::read((dir / "page.png").string(), image), "");
    EXPECT_EQ(image.width, 612);
    EXPECT_EQ(image.height, 792);
    // The band's top row is 2/3 inch down, from 0.8 inch to 0.8 + 818/120 inch.
    EXPECT_EQ(grey(image, 58, 48), 0);
    EXPECT_EQ(grey(image, 547, 48), 0);
    EXPECT_EQ(grey(image, 548, 48), 255);
    EXPECT_EQ(grey(image, 58, 52), 255);
    EXPECT_EQ(grey(image, 300, 300), 255);

    // A4 by default, margins move the page on the sheet, --upright turns the
    // PDF pages for viewers.
    ASSERT_EQ(run_tool(dir,
                       "--png a4.png --pdf a4.pdf --dpi 72 --margins 10mm,0.5in --upright "
                       "tolu.prn",
                       err),
              0)
        << err;
    ASSERT_EQ(io::png::read((dir / "a4.png").string(), image), "");
    EXPECT_EQ(image.width, 595);
    EXPECT_EQ(image.height, 842);
    EXPECT_EQ(grey(image, 58 + 28, 48 + 36), 0);
    EXPECT_EQ(grey(image, 58, 48), 255);
    EXPECT_NE(dir.read("a4.pdf").find("/MediaBox [0 0 595.3 842] /Rotate 270"), std::string::npos);

    // Several pages: numbered files, and one document.
    dir.write("three.prn", as_text(DOT) + "\x0C" + as_text(DOT) + "\x0C" + as_text(DOT));
    ASSERT_EQ(run_tool(dir, "--png sheet.png --pdf sheets.pdf three.prn", err), 0) << err;
    EXPECT_EQ(err, "tolu-escp: 3 pages, 3 dots; skipped: 0\n");
    for (const char* name : {"sheet-1.png", "sheet-2.png", "sheet-3.png"})
        EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_FALSE(dir.exists("sheet.png"));
    EXPECT_EQ(pdf_pages(dir.read("sheets.pdf")), 3u);

    // "-" reads standard input, and the messages call it so.
    ASSERT_EQ(run_tool(dir, "--pdf piped.pdf - < three.prn", err), 0) << err;
    EXPECT_EQ(dir.read("piped.pdf"), dir.read("sheets.pdf"));
    EXPECT_EQ(run_tool(dir, "--pdf none.pdf - < /dev/null", err), 1);
    EXPECT_EQ(err, "tolu-escp: <stdin>: empty file, nothing to print\n");
}

// The PDF puts the dots where the PNG does: rendered by another program, every
// pixel it inks is inked in the raster, and it inks every dot's centre.
TEST(EscpTool, PdfDrawsTheDotsOfThePng) {
    if (std::system("command -v pdftoppm >/dev/null") != 0) GTEST_SKIP() << "no pdftoppm";
    TempDir dir;
    std::string err;
    Bytes editor = testing::editor_stream([](int band, int row) { return (band * 7 + row) % 251; });
    dir.write("tolu.prn", as_text(editor));
    ASSERT_EQ(run_tool(dir, "--pdf page.pdf --png page.png tolu.prn", err), 0) << err;
    ASSERT_EQ(std::system(("pdftoppm -r 144 -png \"" + (dir / "page.pdf").string() + "\" \"" +
                           (dir / "poppler").string() + "\"")
                              .c_str()),
              0);
    io::png::Image ours, theirs;
    ASSERT_EQ(io::png::read((dir / "page.png").string(), ours), "");
    ASSERT_EQ(io::png::read((dir / "poppler-1.png").string(), theirs), "");
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    long only_theirs = 0, inked = 0;
    for (int y = 0; y < ours.height; ++y)
        for (int x = 0; x < ours.width; ++x) {
            bool t = grey(theirs, x, y) < 128;
            inked += t;
            only_theirs += t && grey(ours, x, y) != 0;
        }
    EXPECT_GT(inked, 10000);
    EXPECT_EQ(only_theirs, 0);
    // Renderers differ by half a pixel in where a pixel's centre is.
    Printout p = print(editor);
    long missed = 0;
    for (Dot d : p.pages[0].dots) {
        int x = d.x * 144 / X_PER_INCH, y = d.y * 144 / Y_PER_INCH, darkest = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                darkest = std::min(darkest, grey(theirs, std::max(0, x + dx), std::max(0, y + dy)));
        missed += darkest >= 128;
    }
    EXPECT_EQ(missed, 0);
}

// A device of our own where the test may make one (as root: the system's
// /dev/null stays out of harm's way), else the system's.
std::string device(const TempDir& dir, const char* name, int minor) {
    std::string node = (dir / name).string();
    if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return node;
    return std::string("/dev/") + name;
}

bool is_device(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Stopped by a signal while it writes its pages, the printer leaves no
// temporary file (nor any output: none was complete), and ends by the signal.
TEST(EscpTool, StoppedBySignalsLeavesNoTemporaryFiles) {
    std::string sheets;
    for (int i = 0; i < 3000; ++i) sheets += as_text(DOT) + "\x0C";
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        dir.write("sheets.prn", sheets);
        test::Process p(TOLU_ESCP_TOOL,
                        {"--png", "page.png", "--pdf", std::string(250, 'p'), "sheets.prn"},
                        {.dir = dir.path()});
        // A few pages written, their files not yet in place.
        bool writing = p.wait_until(
            [&] {
                auto n = names(dir);
                return std::count_if(n.begin(), n.end(), [](const std::string& name) {
                           return name.find(".tmp") != std::string::npos;
                       }) >= 3;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(writing) << "no temporary files seen";
        p.send(sig);
        test::Ended e = p.wait();
        EXPECT_EQ(e.signal, sig) << "exit status " << e.status << ": " << e.err;
        EXPECT_EQ(names(dir), std::vector<std::string>{"sheets.prn"});
    }
}

// ESC C: the pictures are as long as the forms.
TEST(EscpTool, SheetsFollowThePageLength) {
    TempDir dir;
    std::string err;
    dir.write("forms.prn", "\x1B"
                           "C" +
                               std::string(1, '\0') + "\x02" + as_text(DOT) + "\x0C" +
                               as_text(DOT));
    ASSERT_EQ(run_tool(dir, "--png form.png --pdf forms.pdf --dpi 72 forms.prn", err), 0) << err;
    for (const char* name : {"form-1.png", "form-2.png"}) {
        io::png::Image image;
        ASSERT_EQ(io::png::read((dir / name).string(), image), "") << name;
        EXPECT_EQ(image.width, 595) << name;
        EXPECT_EQ(image.height, 144) << name;
        EXPECT_EQ(grey(image, 0, 0), 0) << name;
    }
    std::string pdf = dir.read("forms.pdf");
    EXPECT_EQ(pdf_pages(pdf), 2u);
    EXPECT_NE(pdf.find("/MediaBox [0 0 595.3 144]"), std::string::npos);
}

// The printer's limits end a run with an error (status 1), the pages up to
// there written: 10,000 sheets, and a stream longer than it reads.
TEST(EscpTool, LimitsAreErrors) {
    TempDir dir;
    std::string err;
    dir.write("paper.prn", as_text(DOT) + std::string(MAX_SHEETS, '\x0C') + as_text(DOT));
    EXPECT_EQ(run_tool(dir, "--pdf out.pdf paper.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: paper.prn: at byte 10005 (2715h): out of paper after 10000 sheets; "
                   "printed up to there\n"
                   "tolu-escp: 10000 pages, 1 dot; skipped: 0\n");
    EXPECT_EQ(pdf_pages(dir.read("out.pdf")), MAX_SHEETS);
    // As many PNG files, at the descriptors a process has at first (1024 on
    // Debian): no sheet waiting for the end keeps one open.
    EXPECT_EQ(run_tool(dir, "--dpi 10 --png out.png paper.prn", err, "ulimit -n 1024;"), 1) << err;
    EXPECT_EQ(names(dir).size(), 2 + MAX_SHEETS);
    EXPECT_TRUE(dir.exists("out-10000.png"));
    // An endless stream of bytes that print nothing ends at the most it reads.
    EXPECT_EQ(run_tool(dir, "--pdf zero.pdf /dev/zero", err), 1);
    EXPECT_EQ(err, "tolu-escp: /dev/zero: at byte 1073741824 (40000000h): the stream is longer "
                   "than the 1073741824 bytes the printer reads\n"
                   "tolu-escp: /dev/zero: nothing printed (0 pages, 0 dots; skipped: 1073741824 "
                   "(1073741824 control bytes))\n");
    EXPECT_FALSE(dir.exists("zero.pdf"));
}

// An output that cannot be written is an error, and no partial file is left.
TEST(EscpTool, FailedOutputsLeaveNothing) {
    TempDir devices;
    const std::string full = device(devices, "full", 7), null = device(devices, "null", 3);
    TempDir dir;
    std::string err;
    Bytes editor = testing::editor_stream([](int, int row) { return row * 3; });
    dir.write("tolu.prn", as_text(editor));
    for (const char* option : {"--pdf ", "--png "}) {
        EXPECT_EQ(run_tool(dir, option + full + " tolu.prn", err), 1);
        EXPECT_EQ(err, "tolu-escp: " + full + ": cannot write: No space left on device\n");
        EXPECT_TRUE(is_device(full));
    }
    // A disk that fills up: the file size limit stands in for it (its signal,
    // SIGXFSZ, ignored by the shell or not).
    for (const char* out : {"--pdf page.pdf", "--png page.png", "--png ok.png --pdf page.pdf"}) {
        for (const char* before : {"trap \"\" XFSZ; ulimit -f 4;", "ulimit -f 4;"}) {
            EXPECT_EQ(run_tool(dir, std::string(out) + " tolu.prn", err, before), 1)
                << out << " after " << before;
            EXPECT_NE(err.find("cannot write: File too large"), std::string::npos) << err;
            EXPECT_EQ(names(dir), std::vector<std::string>{"tolu.prn"}) << out;
        }
    }

    EXPECT_EQ(run_tool(dir, "--png no/such/dir/out.png tolu.prn", err), 1);
    EXPECT_EQ(err, "tolu-escp: no/such/dir/out.png: cannot write: No such file or directory\n");
    // Devices and pipes are written directly: every page in turn.
    // (standard output through a link of the test's own: whatever the
    // program does with the name, the system's /dev/stdout is not at stake)
    dir.write("two.prn", as_text(DOT) + "\x0C" + as_text(DOT));
    std::filesystem::create_symlink("/dev/stdout", dir / "stdout.png");
    ASSERT_EQ(run_tool(dir, "--png stdout.png --pdf " + null + " two.prn >pages", err), 0) << err;
    std::string pages = dir.read("pages");
    EXPECT_EQ(pages.find("\x89PNG"), 0u);
    EXPECT_NE(pages.find("\x89PNG", 1), std::string::npos);
    EXPECT_TRUE(is_device(null));
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "stdout.png"));
    EXPECT_EQ(names(dir), (std::vector<std::string>{"pages", "stdout.png", "tolu.prn", "two.prn"}));
}

} // namespace
} // namespace tolu::escp
