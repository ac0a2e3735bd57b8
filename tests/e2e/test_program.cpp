// SPDX-License-Identifier: GPL-3.0-or-later
// The whole program through tolu-script: start-up picture, typing, the exit
// question and its statuses, missing font files, the help box.
#include "io/png.h"
#include "run.h"
#include "shot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace tolu::e2e;
namespace fs = std::filesystem;

namespace {

Shot shot_after(const std::string& keys, TempDir& dir, tolu::e2e::Run* out = nullptr) {
    auto run = run_script(keys, dir, {"--shot", (dir.path() / "end.png").string()});
    EXPECT_EQ(run.status, 3) << run.err;
    if (out) *out = run;
    return load_shot(dir.path() / "end.png");
}

// Pixels of rect r whose colour is none of those given.
int others(const Shot& s, Rect r, std::initializer_list<int> colours) {
    int n = (r.right - r.left + 1) * (r.bottom - r.top + 1);
    for (int c : colours) n -= s.count(c, r);
    return n;
}

} // namespace

TEST(Program, StartUpPicture) {
    TempDir dir;
    Shot s = shot_after("", dir);
    // the frame: outline and the three lines, white
    for (auto [x, y] :
         {std::pair{1, 1}, {639, 1}, {1, 479}, {639, 479}, {300, 16}, {300, 32}, {300, 463}})
        EXPECT_EQ(s.pixel(x, y), 15) << x << "," << y;
    // title bar blue with the yellow caption; menu bar grey with green items
    EXPECT_EQ(others(s, tolu::test::TITLE_BAR, {1, 14}), 0);
    EXPECT_GT(s.count(14, tolu::test::TITLE_BAR), 100);
    EXPECT_EQ(others(s, tolu::test::MENU_BAR, {8, 10}), 0);
    EXPECT_GT(s.count(10, tolu::test::MENU_BAR), 200);
    // the status bar: the name at x 15 and the indicator at (550, 467), green
    EXPECT_EQ(others(s, tolu::test::STATUS_BAR, {8, 10}), 0);
    EXPECT_GT(s.count(10, {15, 467, 80, 476}), 20);
    EXPECT_GT(s.count(10, {550, 467, 629, 476}), 20);
    EXPECT_EQ(s.count(10, {100, 464, 549, 478}), 0);
    // the text area is black but for the yellow cursor at (5, 37)
    EXPECT_EQ(others(s, tolu::test::TEXT_AREA, {0, 14}), 0);
    EXPECT_GT(s.count(14, {5, 37, 14, 46}), 0);
    EXPECT_EQ(s.count(14, tolu::test::TEXT_AREA), s.count(14, {5, 37, 14, 46}));
}

TEST(Program, TypedTextIsDrawnAsTheFontToolDrawsIt) {
    // The page must show exactly the glyphs of tolu-font's layout of the
    // document's bytes, which wraps by the same rule.
    struct Case {
        const char* what;
        std::string keys;  // typed, then the cursor moved out of the way
        std::string bytes; // the document they make
    };
    const Case cases[] = {
        // English "Hello", then the Malayalam word on the keys ahulxA, and a
        // second line
        {"both scripts", "<F5>Hello, world!<F5>ahulxA<Enter>kg 123<Left><Left><Left><Left><Up><Up>",
         "\x02Hello, world!\x02"
         "ahulxA\rkg 123"},
        // spaces wrap as glyphs do: "world" goes on after the spaces that
        // went on the next line
        {"a long line of spaces", "<F5>Hello" + std::string(130, ' ') + "world",
         "\x02Hello" + std::string(130, ' ') + "world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Shot s = shot_after(c.keys, dir);
        { std::ofstream(dir.path() / "text.tlu", std::ios::binary) << c.bytes; }
        std::string cmd = std::string(TOLU_FONT_TOOL) + " render " + TOLU_FONT_SOURCE + " " +
                          (dir.path() / "text.tlu").string() + " " +
                          (dir.path() / "r.png").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        tolu::io::png::Image r;
        ASSERT_EQ(tolu::io::png::read((dir.path() / "r.png").string(), r), "");
        auto ink = [&](int x, int y) {
            if (x >= r.width || y < 0 || y >= r.height) return false;
            std::size_t i = static_cast<std::size_t>(y * r.width + x);
            return r.palette.empty() ? r.pixels[i * 3] < 128
                                     : (r.palette[r.pixels[i]] & 0xFF) < 128;
        };
        int differ = 0, white = 0;
        for (int y = 36; y < 36 + 3 * 12; ++y)
            for (int x = 5; x < 630; ++x) {
                bool editor = s.pixel(x, y) == 15;
                white += editor;
                differ += editor != ink(x, y - 32);
            }
        EXPECT_GT(white, 100);
        EXPECT_EQ(differ, 0);
    }
}

TEST(Program, ExitQuestion) {
    struct Case {
        const char* keys;
        int status;
    };
    // 1 when the exit is confirmed at the end of the text, 0 inside it; any
    // key but n and N confirms; n goes on editing (the script then runs out).
    const Case cases[] = {
        {"abc<Esc>y", 1}, {"abc<Esc>Y", 1},       {"abc<Esc><Enter>", 1}, {"abc<Esc><Esc>", 1},
        {"abc<Esc>q", 1}, {"abc<Esc><F1>", 1},    {"abc<Left><Esc>y", 0}, {"abc<Esc>n", 3},
        {"abc<Esc>N", 3}, {"abc<Left><Esc>n", 3}, {"<Esc>ny<Esc>y", 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        auto run = run_script(c.keys, dir);
        EXPECT_EQ(run.status, c.status) << c.keys;
        EXPECT_EQ(run.out, "") << c.keys;
    }
}

TEST(Program, ExitDeclinedRedrawsFromTheTop) {
    TempDir dir;
    Shot before = shot_after("ab<Enter>cd", dir);
    TempDir dir2;
    Shot after = shot_after("ab<Enter>cd<Esc>n", dir2);
    EXPECT_TRUE(after.same(before)) << after.differences(before);
}

TEST(Program, MissingFontFiles) {
    RunOptions no_fonts;
    no_fonts.copy_fonts = false;
    {
        TempDir dir;
        auto run = run_script("x", dir, {}, no_fonts);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "Error font file not found... ");
    }
    {
        TempDir dir;
        copy_fonts(dir);
        fs::remove(dir.path() / "qzxmal1.ref");
        auto run = run_script("x", dir, {}, no_fonts);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, "Error ref file not found... ");
    }
}

// A font file that is there but is no font: a folder, a device, a FIFO (never
// waited on), an empty file. Said so, a key, and the end with status 1.
TEST(Program, FontFilesThatAreNoFiles) {
    struct Case {
        const char* file;
        std::function<void(const fs::path&)> make;
        const char* out;
    };
    const Case cases[] = {
        {"qzxmal1.fnt", [](const fs::path& p) { fs::create_directory(p); },
         "Error font file qzxmal1.fnt is a folder... "},
        {"qzxmal1.fnt", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "Error font file qzxmal1.fnt is a device... "},
        {"qzxmal1.fnt", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Error font file qzxmal1.fnt is a FIFO... "},
        {"qzxmal1.fnt", [](const fs::path& p) { std::ofstream{p}; },
         "Error font file qzxmal1.fnt is empty... "},
        {"qzxmal1.ref", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "Error ref file qzxmal1.ref is a FIFO... "},
        {"qzxmal1.ref", [](const fs::path& p) { std::ofstream{p}; },
         "Error ref file qzxmal1.ref is empty... "},
    };
    RunOptions options;
    options.copy_fonts = false;
    options.timeout = std::chrono::seconds(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        TempDir dir;
        copy_fonts(dir);
        fs::remove(dir.path() / c.file);
        c.make(dir.path() / c.file);
        auto run = run_script("x", dir, {}, options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, c.out);
    }
}

// A document named on the command line: opened as Open opens it, or a new
// document of that name; F2 then saves it there, without asking a name.
TEST(Program, TheDocumentOnTheCommandLine) {
    struct Case {
        const char* what;
        std::string arg;     // relative to the folder, or absolute with {dir}
        std::string before;  // the file's text before ("" none)
        const char* keys;    // then
        const char* same_as; // the picture is tolu-script's after these keys
        std::string after;   // the file's text at the end
    };
    const std::string longname = std::string(40, 'n') + ".tlu";
    const Case cases[] = {
        {"a document in a folder", "docs/letter.tlu", "dear", "<Right>!<F2>x",
         "<F3>letter<Enter>x<Right>!<F2>x", "dear!"},
        {"by its whole path", "{dir}/docs/letter.tlu", "dear", "", "<F3>letter<Enter>x", "dear"},
        {"a new document", "docs/letter.tlu", "", "hi<F2>x", "hi<F4>letter<Enter>x", "hi"},
        {"a file Open refuses", "docs/letter.tlu", "a\r\nb", "", "<F3>letter<Enter>", "a\r\nb"},
        {"and after its box", "docs/letter.tlu", "a\r\nb", "x", "<F3>letter<Enter>x", "a\r\nb"},
        {"a long name", "docs/" + longname, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir, like;
        fs::create_directory(dir / "docs");
        std::string arg = c.arg;
        if (arg.rfind("{dir}", 0) == 0) arg = dir.path().string() + arg.substr(5);
        std::string file = c.arg.substr(c.arg.find("docs/"));
        if (!c.before.empty()) {
            dir.write(file, c.before);
            like.write(fs::path(file).filename().string(), c.before);
        }
        auto run = run_script(c.keys, dir, {"--shot", (dir / "end.png").string(), arg});
        EXPECT_EQ(run.status, 3) << run.err;
        if (c.after.empty()) {
            EXPECT_FALSE(fs::exists(dir / file));
        } else {
            EXPECT_EQ(dir.read(file), c.after);
        }
        if (std::string(c.what) == "a long name") {
            // the status bar shows the name cut to its room
            Shot s = load_shot(dir / "end.png");
            Shot plain = shot_after("", like);
            EXPECT_FALSE(s.same(plain, {0, 464, 199, 479}));
            EXPECT_TRUE(s.same(plain, {0, 0, 639, 463}));
            continue;
        }
        Shot want = shot_after(c.same_as, like);
        EXPECT_TRUE(load_shot(dir / "end.png").same(want))
            << load_shot(dir / "end.png").differences(want);
    }
    // a name with characters the status bar has no glyph for: a "?" for each
    const std::pair<std::string, std::string> unshown[] = {
        {"\u0D2E\u0D32\u0D2F\u0D3E\u0D33\u0D02.tlu", "??????.tlu"},
        {"docs/\u0D2E\u0D32\u0D2F\u0D3E\u0D33\u0D02.tlu", "??????.tlu"},
        {"a\nb\x7f.tlu", "a?b?.tlu"},
        {"\xff\x80x.tlu", "?x.tlu"},
    };
    for (const auto& [name, shown] : unshown) {
        SCOPED_TRACE(shown);
        TempDir dir;
        fs::create_directory(dir / "docs");
        EXPECT_EQ(run_script("", dir, {"--shot", (dir / "a.png").string(), name}).status, 3);
        EXPECT_EQ(run_script("", dir, {"--shot", (dir / "b.png").string(), shown}).status, 3);
        EXPECT_TRUE(load_shot(dir / "a.png").same(load_shot(dir / "b.png")))
            << load_shot(dir / "a.png").differences(load_shot(dir / "b.png"));
    }
    // more than one document, an empty name: usage
    TempDir dir;
    EXPECT_EQ(run_script("", dir, {"a.tlu", "b.tlu"}).status, 2);
    EXPECT_EQ(run_script("", dir, {""}).status, 2);
}

// UTF-8 text named on the command line (a name ending in .txt) opens as a
// new document named .tlu, converted as a paste is: F2 writes the .tlu,
// never the text; what cannot be taken is refused in the error box and on
// standard error, and the editor starts on an empty document.
TEST(Program, UtfTextOnTheCommandLine) {
    struct Case {
        const char* what;
        std::string name, text; // the file named, and what it holds
        std::string document;   // what F2 writes: the converter's bytes
        bool refused;           // in the error box instead
        const char* says;       // on standard error
        bool notice;            // how many characters were folded, on the status bar
    };
    const Case cases[] = {
        {"English only", "note.txt", "hello world", "\002hello world", false, "", false},
        {"Malayalam", "note.txt", "മലയാളം കേരളം", "ahulxA DkrxA", false, "", false},
        {"both, with line breaks", "note.txt", "a\r\nb\n\nമ\n", "\002a\rb\r\r\002a\r", false, "",
         false},
        {"folded as a paste is", "NOTE.TXT", "“x” മെെക്\n", "\"\002x\" \002ddake\r", false,
         "NOTE.TXT: 4 characters written in a plain form", true},
        {"a byte-order mark first", "note.txt", "\xEF\xBB\xBFok", "\002ok", false, "", false},
        {"a refusal", "note.txt", "ok\na 中", "", true,
         "note.txt:2:3: U+4E2D CJK UNIFIED IDEOGRAPH-4E2D cannot be written with this font", false},
        {"not UTF-8", "note.txt", "ok\xFF", "", true, "note.txt:1:3: the text is not valid UTF-8",
         false},
        {"too long for a document", "note.txt", std::string(10000, 'a'), "", true,
         "longer than 9999 bytes", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write(c.name, c.text);
        // a key for the box, if there is one; then F2
        auto run = run_script(std::string("<shot open.png>") + (c.refused ? "x" : "") +
                                  "<F2><shot saved.png>",
                              dir, {c.name});
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(dir.read(c.name), c.text); // never written
        std::string tlu = c.name.substr(0, c.name.size() - 4) + ".tlu";
        Shot open = load_shot(dir / "open.png");
        if (c.refused) {
            EXPECT_GT(open.count(12, {151, 181, 499, 229}), 100); // red: an error
            // then an empty new document, which F2 asks a name for
            EXPECT_FALSE(fs::exists(dir / tlu));
            TempDir like;
            Shot want = shot_after("<F2>", like);
            EXPECT_TRUE(load_shot(dir / "saved.png").same(want))
                << load_shot(dir / "saved.png").differences(want);
            continue;
        }
        EXPECT_EQ(dir.read(tlu), c.document);
        // the page and the name are those of the document opened as such
        TempDir like;
        like.write(tlu, c.document);
        run_script("", like, {"--shot", (like / "end.png").string(), tlu});
        Shot want = load_shot(like / "end.png");
        EXPECT_TRUE(open.same(want, tolu::test::TEXT_AREA)) << open.differences(want);
        EXPECT_TRUE(open.same(want, tolu::test::NAME_FIELD));
        EXPECT_EQ(open.count(12, tolu::test::STATUS_BAR) > 0, c.notice);
    }
}

// A .txt with a document of its name beside it: F2 asks for a name rather
// than write over that one; a missing .txt is a new document of the .tlu
// name; Open keeps its own rule (a typed name gets .tlu).
TEST(Program, UtfTextBesideADocumentOfItsName) {
    TempDir dir;
    dir.write("note.txt", "new");
    dir.write("note.tlu", "old");
    auto run = run_script("<F2>copy<Enter>x", dir, {"note.txt"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(dir.read("note.tlu"), "old");
    EXPECT_EQ(dir.read("copy.tlu"), "\002new");
    EXPECT_EQ(dir.read("note.txt"), "new");

    TempDir fresh;
    run = run_script("hi<F2>", fresh, {"letter.txt"});
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(fresh.read("letter.tlu"), "hi");
    EXPECT_FALSE(fs::exists(fresh / "letter.txt"));

    // a folder of that name cannot be read: the box, and on standard error why
    TempDir folder;
    fs::create_directory(folder / "dir.txt");
    run = run_script("<shot box.png>", folder, {"dir.txt"});
    EXPECT_NE(run.err.find("dir.txt: cannot be read"), std::string::npos) << run.err;
    EXPECT_GT(load_shot(folder / "box.png").count(12, {151, 181, 499, 229}), 100);

    // F3 opens note.txt.tlu for "note.txt", as it always has
    TempDir open, like;
    open.write("note.txt", "text");
    like.write("note.txt", "text");
    Shot opened = shot_after("<F3>note.txt<Enter>", open);
    EXPECT_TRUE(opened.same(shot_after("<F3>nothere<Enter>", like)));
}

TEST(Program, HelpAndVersion) {
    TempDir dir;
    for (const char* arg : {"--help", "--version"}) {
        auto run = run_script("", dir, {arg});
        EXPECT_EQ(run.status, 0) << arg;
        EXPECT_EQ(run.err, "") << arg;
        EXPECT_NE(
            run.out.find(arg == std::string("--help") ? "usage: tolu-script" : "tolu-script 0."),
            std::string::npos)
            << run.out;
    }
    EXPECT_EQ(run_script("", dir, {"--nonsense"}).status, 2);
}

TEST(Program, HelpBoxAndItsRedraw) {
    TempDir dir;
    auto run = run_script("ab<Enter>cd<F1><shot help.png><Down><shot after.png>", dir);
    EXPECT_EQ(run.status, 3);
    Shot help = load_shot(dir.path() / "help.png");
    // the box outline and its texts inside, nothing of the page
    EXPECT_EQ(help.pixel(150, 80), 15);
    EXPECT_EQ(help.pixel(500, 350), 15);
    EXPECT_GT(help.count(14, {151, 81, 499, 349}), 50);  // titles
    EXPECT_GT(help.count(10, {151, 81, 499, 349}), 100); // hints
    EXPECT_GT(help.count(15, {151, 81, 499, 349}), 100); // about lines
    EXPECT_EQ(help.count(15, {2, 33, 149, 79}), 0);      // the text is gone
    // an arrow key (two console bytes) dismisses the box and nothing else
    Shot after = load_shot(dir.path() / "after.png");
    TempDir dir2;
    Shot plain = shot_after("ab<Enter>cd", dir2);
    EXPECT_TRUE(after.same(plain)) << after.differences(plain);
}
