// SPDX-License-Identifier: GPL-3.0-or-later
// Open, Save, Save as and Close through tolu-script, with the exact bytes.
#include "as_user.h"
#include "run.h"
#include "shot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

using namespace tolu::e2e;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> documents(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        std::string n = e.path().filename().string();
        if (n.rfind("qzxmal1.", 0) != 0 && n.find(".png") == std::string::npos) names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The screen after the keys, in a fresh folder prepared by setup.
Shot screen_of(const std::string& keys, const std::function<void(TempDir&)>& setup = {},
               std::string* out = nullptr) {
    TempDir dir;
    if (setup) setup(dir);
    auto run = run_script(keys, dir, {"--shot", (dir.path() / "s.png").string()});
    EXPECT_EQ(run.status, 3) << keys << "\n" << run.err;
    if (out) *out = run.out;
    return load_shot(dir.path() / "s.png");
}

// A sanitizer would take the faults for its own reports.
const char sanitizer_leaves_faults[] =
    "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:"
    "handle_abort=0:detect_leaks=0";

// Types the keys into the runner in a folder holding doc.tlu ("text"),
// then, once they are used up, ends it with the signal.
Run ended_by(const std::string& keys, int signal, const TempDir& dir) {
    dir.write("doc.tlu", "text");
    tolu::e2e::RunOptions options;
    options.env = {sanitizer_leaves_faults};
    Running editor(keys + "<shot end.png>", dir, {"--hold"}, options);
    EXPECT_TRUE(editor.wait_for_file("end.png", std::chrono::seconds(10)));
    editor.send(signal);
    return editor.finish();
}

} // namespace

TEST(Files, SaveAsWritesExactlyTheBuffer) {
    TempDir dir;
    auto run = run_script("a<Enter>b<F4>abc<Enter>x", dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(dir.read("abc.tlu"), std::string("a\rb"));
    EXPECT_EQ(documents(dir), std::vector<std::string>{"abc.tlu"});
}

TEST(Files, SaveOnANewDocumentAsksForAName) {
    EXPECT_TRUE(screen_of("ab<F2>").same(screen_of("ab<F4>")));
    // and the name typed there is used
    TempDir dir;
    run_script("ab<F2>new<Enter>x", dir);
    EXPECT_EQ(dir.read("new.tlu"), "ab");
}

TEST(Files, SaveWithoutAChangeTouchesNothing) {
    TempDir dir;
    dir.write("doc.tlu", "text");
    struct stat before;
    ASSERT_EQ(stat((dir.path() / "doc.tlu").c_str(), &before), 0);
    timespec pause{0, 20'000'000};
    nanosleep(&pause, nullptr);
    auto run = run_script("<F3>doc<Enter>x<F2><F2><shot s.png>", dir);
    struct stat after;
    ASSERT_EQ(stat((dir.path() / "doc.tlu").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(dir.read("doc.tlu"), "text");
    // no "SAVED" in the status bar
    EXPECT_EQ(load_shot(dir.path() / "s.png").count(10, {200, 464, 540, 478}), 0);
}

TEST(Files, SaveAfterAChangeWritesAndSaysSaved) {
    TempDir dir;
    dir.write("doc.tlu", "text");
    auto run = run_script("<F3>doc<Enter>x!<F2><shot saved.png>x<shot after.png>", dir);
    EXPECT_EQ(dir.read("doc.tlu"), "text!");
    Shot saved = load_shot(dir.path() / "saved.png"), after = load_shot(dir.path() / "after.png");
    EXPECT_GT(saved.count(10, {200, 464, 540, 478}), 10);
    EXPECT_EQ(after.count(10, {200, 464, 540, 478}), 0);
}

TEST(Files, OpenAnEmptyFile) {
    Shot s = screen_of("abc<F3>empty<Enter>x", [](TempDir& d) { d.write("empty.tlu", ""); });
    Shot fresh = screen_of("");
    // the page is blank with the cursor at the top left; only the name differs
    EXPECT_TRUE(s.same(fresh, tolu::test::TEXT_AREA));
}

TEST(Files, OpenAFileThatBeginsWithAMarker) {
    Shot s = screen_of("<F3>m<Enter>x", [](TempDir& d) {
        d.write("m.tlu", "\x02"
                         "a");
    });
    Shot typed = screen_of("<F5>a");
    EXPECT_TRUE(s.same(typed, tolu::test::TEXT_AREA));
    EXPECT_TRUE(s.same(typed, {550, 464, 638, 478})); // the indicator says ENGLISH
}

TEST(Files, OpenAMissingFile) {
    std::string out;
    Shot box = screen_of("ab<F3>nothere<Enter>", {}, &out);
    EXPECT_EQ(out, "buff= 2   2");
    EXPECT_GT(box.count(12, {151, 181, 499, 229}), 50); // the red error lines
    EXPECT_EQ(box.pixel(150, 180), 15);
    // after a key: the old text and the old name are back
    Shot after = screen_of("ab<F3>nothere<Enter>x");
    Shot plain = screen_of("ab");
    EXPECT_TRUE(after.same(plain)) << after.differences(plain);
}

// As an ordinary user, F2 on a document that may not be written: the error
// box of a file that cannot be opened, and the file stays as it was.
TEST(Files, SaveRefusesAReadOnlyDocument) {
    TempDir dir;
    tolu::test::give_to_ordinary_user(dir.path());
    fs::path doc = dir.write("doc.tlu", "text");
    fs::permissions(doc, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (!tolu::test::ordinary_user_runs_the_build())
        GTEST_SKIP() << "the ordinary user may not run this build's programs (a folder only root "
                        "enters)";
    if (tolu::test::running_as_root()) {
        ASSERT_EQ(chown(doc.c_str(), tolu::test::ordinary_uid, tolu::test::ordinary_gid), 0);
    }
    if (tolu::test::running_as_root()) {
        std::string why = cannot_run_as(tolu::test::ordinary_uid, tolu::test::ordinary_gid);
        if (!why.empty()) GTEST_SKIP() << why;
        RunOptions options;
        options.as_user = true;
        options.uid = tolu::test::ordinary_uid;
        options.gid = tolu::test::ordinary_gid;
        EXPECT_EQ(run_script("<F3>doc<Enter>x!<F2><shot box.png>", dir, {}, options).status, 3);
    } else {
        EXPECT_EQ(run_script("<F3>doc<Enter>x!<F2><shot box.png>", dir).status, 3);
    }
    EXPECT_EQ(dir.read("doc.tlu"), "text");
    EXPECT_EQ(documents(dir), std::vector<std::string>{"doc.tlu"});
    const Rect box{151, 181, 499, 229};
    EXPECT_TRUE(load_shot(dir.path() / "box.png").same(screen_of("<F3>nothere<Enter>"), box));
    // root too: the document has no write permission at all
    auto run = run_script("<F3>doc<Enter>x!<F2><shot box.png>", dir);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(dir.read("doc.tlu"), "text");
    EXPECT_TRUE(load_shot(dir.path() / "box.png").same(screen_of("<F3>nothere<Enter>"), box));
}

// In a folder every user may write (mode 1777, as /tmp), another user puts
// a link in place of the editor's files, to the user's own: F2, F10 and a
// shot do not follow it, for root neither; the user's own link is
// followed.
TEST(Files, LinksAnotherUserPutInASharedFolderAreNotFollowed) {
    if (!tolu::test::running_as_root()) GTEST_SKIP() << "needs root to make another user's link";
    using tolu::test::ordinary_gid;
    using tolu::test::ordinary_uid;
    if (std::string why = cannot_run_as(ordinary_uid, ordinary_gid); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* what;
        const char* link; // of the other user's, to home/profile
        uid_t owner;      // of the link
        std::vector<std::string> args;
        std::string keys;
        int status;
        std::string said; // on standard error
        std::string profile;
    };
    const Case cases[] = {
        {"F2 on the document",
         "notes.tlu",
         tolu::test::other_uid,
         {"notes.tlu"},
         "!<F2><shot s.png>",
         3,
         "tolu: notes.tlu: a link that another user made",
         "my profile"},
        {"F10 to tolu.prn",
         "tolu.prn",
         tolu::test::other_uid,
         {},
         "abc<F10><shot s.png>",
         3,
         "tolu: printing aborted: " + std::string("DIR/tolu.prn: a link that another user made"),
         "my profile"},
        {"a shot",
         "pic.png",
         tolu::test::other_uid,
         {},
         "abc<shot pic.png>d",
         2,
         "tolu-script: shot pic.png: cannot write: a link that another user made",
         "my profile"},
        {"the user's own link to tolu.prn",
         "tolu.prn",
         ordinary_uid,
         {},
         "abc<F10><shot s.png>",
         3,
         "",
         "printed"},
    };
    const Shot refused = screen_of("<F3>nothere<Enter>");
    for (const Case& c : cases)
        for (bool root : {false, true}) {
            if (root && c.owner == ordinary_uid) continue;
            SCOPED_TRACE(std::string(c.what) + (root ? ", as root" : ""));
            TempDir dir;
            ::chmod(dir.path().c_str(), 01777);
            fs::create_directory(dir / "home");
            ASSERT_EQ(::chown((dir / "home").c_str(), ordinary_uid, ordinary_gid), 0);
            dir.write("home/profile", "my profile");
            ASSERT_EQ(::chown((dir / "home/profile").c_str(), ordinary_uid, ordinary_gid), 0);
            fs::create_symlink("home/profile", dir / c.link);
            ASSERT_EQ(::lchown((dir / c.link).c_str(), c.owner, c.owner), 0);
            RunOptions options;
            options.as_user = !root;
            options.uid = ordinary_uid;
            options.gid = ordinary_gid;
            auto run = run_script(c.keys, dir, c.args, options);
            EXPECT_EQ(run.status, c.status) << run.err;
            std::string said = c.said;
            if (auto at = said.find("DIR"); at != std::string::npos)
                said.replace(at, 3, dir.path().string());
            EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
            EXPECT_TRUE(fs::is_symlink(dir / c.link));
            std::string profile = dir.read("home/profile");
            if (c.profile == "printed") {
                EXPECT_GT(profile.size(), 1000u); // the page's bit image, after "my profile"
                EXPECT_EQ(profile.rfind("my profile", 0), 0u);
            } else {
                EXPECT_EQ(profile, c.profile);
            }
            if (c.status == 2) {
                EXPECT_EQ(dir.read("Noname.tlu.save"), "abc");
            }
            // the box of a file that cannot be opened, the text unsaved
            if (!c.args.empty()) {
                EXPECT_TRUE(load_shot(dir / "s.png").same(refused, {151, 181, 499, 229}));
                EXPECT_FALSE(dir.exists("Noname.tlu.save"));
            }
        }
}

TEST(Files, OpenRefusesWhatWouldBeLostOrChanged) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"longer than the buffer", std::string(10000, 'a')},
        {"a zero byte", std::string("ab\0cd", 5)},
        // bytes the editor never writes: a text file's line feeds, another
        // encoding's letters, control codes
        {"a line feed", "a\r\n"},
        {"a byte above 126", "ab\xE0\xB4\x85"},
        {"a control byte", "ab\x01"},
        {"byte 127", "ab\x7F"},
    };
    Shot plain = screen_of("xy");
    for (const Case& c : cases) {
        std::string out;
        auto setup = [&](TempDir& d) { d.write("bad.tlu", c.bytes); };
        Shot box = screen_of("xy<F3>bad<Enter>", setup, &out);
        EXPECT_EQ(out, "buff= 2   2") << c.what;
        EXPECT_GT(box.count(12, {151, 181, 499, 229}), 50) << c.what;
        Shot after = screen_of("xy<F3>bad<Enter>x", setup);
        EXPECT_TRUE(after.same(plain)) << c.what;
        // and the document in memory is the old one: saving it writes "xy"
        TempDir dir;
        setup(dir);
        run_script("xy<F3>bad<Enter>x<F4>kept<Enter>x", dir);
        EXPECT_EQ(dir.read("kept.tlu"), "xy") << c.what;
        EXPECT_EQ(dir.read("bad.tlu"), c.bytes) << c.what;
    }
}

// What Open is given that no document is: looked at before it is read, so
// a huge file costs nothing and a FIFO is not waited on.
TEST(Files, OpenLooksBeforeItReads) {
    struct Case {
        const char* what;
        std::function<void(TempDir&)> make;
        const char* like; // the box of this file's bytes (a regular file)
        std::string like_bytes;
    };
    const Case cases[] = {
        {"3 GB",
         [](TempDir& d) {
             int fd = ::open((d / "bad.tlu").c_str(), O_WRONLY | O_CREAT, 0644);
             ASSERT_EQ(::ftruncate(fd, 3LL << 30), 0); // holes: no room on the disk
             ::close(fd);
         },
         "longer than the buffer", std::string(10000, 'a')},
        {"a FIFO", [](TempDir& d) { ASSERT_EQ(::mkfifo((d / "bad.tlu").c_str(), 0600), 0); },
         "missing", ""},
        {"a link to /dev/zero", [](TempDir& d) { fs::create_symlink("/dev/zero", d / "bad.tlu"); },
         "missing", ""},
        {"a folder", [](TempDir& d) { fs::create_directory(d / "bad.tlu"); }, "missing", ""},
    };
    tolu::e2e::RunOptions limited;
    limited.timeout = std::chrono::seconds(10);
#if !defined(__SANITIZE_ADDRESS__)
    // (a sanitizer's shadow memory needs more address space than this)
    limited.limits = {{RLIMIT_AS, 512ull << 20}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        auto run = run_script("xy<F3>bad<Enter><shot box.png>x<shot after.png>", dir, {}, limited);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_EQ(run.out, "buff= 2   2");
        Shot want = c.like_bytes.empty() ? screen_of("xy<F3>missing<Enter>")
                                         : screen_of("xy<F3>like<Enter>", [&](TempDir& d) {
                                               d.write("like.tlu", c.like_bytes);
                                           });
        EXPECT_TRUE(load_shot(dir / "box.png").same(want)) << c.like;
        EXPECT_TRUE(load_shot(dir / "after.png").same(screen_of("xy")));
    }
}

TEST(Files, OpenKeepsEveryByteTheEditorWrites) {
    std::string all = "\x02\t\r";
    for (int b = 32; b < 127; ++b) all += static_cast<char>(b);
    TempDir dir;
    dir.write("all.tlu", all);
    run_script("<F3>all<Enter>x<F4>copy<Enter>x", dir);
    EXPECT_EQ(dir.read("copy.tlu"), all);
}

// A save past the file-size limit (ulimit -f) is a failed write: the error
// box, the old file as it was, no temporary left, and the editor goes on.
TEST(Files, SavePastTheFileSizeLimit) {
    TempDir dir;
    dir.write("src.tlu", std::string(6000, 'a'));
    dir.write("big.tlu", "old");
    tolu::e2e::RunOptions limited;
    limited.limits = {{RLIMIT_FSIZE, 4096}};
    auto run = run_script("<F3>src<Enter>x<F4>big<Enter><shot box.png>x!<F4>small<Enter>x", dir,
                          {"--shot", (dir / "end.png").string()}, limited);
    EXPECT_EQ(run.status, 3) << run.err;
    // two error boxes, the second after a key typed: 6001 bytes
    EXPECT_TRUE(std::regex_match(run.out, std::regex("buff= [0-9]+   6000buff= [0-9]+   6001")))
        << run.out;
    EXPECT_EQ(dir.read("big.tlu"), "old");
    EXPECT_EQ(documents(dir), (std::vector<std::string>{"big.tlu", "src.tlu"}));
    Shot box = load_shot(dir / "box.png");
    const Rect inside{151, 181, 499, 229};
    EXPECT_GT(box.count(12, inside), 50); // an error box
    // not the one of a file that cannot be opened: "ERROR WRITING FILE !"
    EXPECT_FALSE(box.same(screen_of("<F3>src<Enter>x<F3>nothere<Enter>",
                                    [](TempDir& d) { d.write("src.tlu", std::string(6000, 'a')); }),
                          inside));
}

TEST(Files, EscInTheNameEntry) {
    Shot s = screen_of("ab<F4>xyz<Esc>");
    Shot plain = screen_of("ab");
    EXPECT_TRUE(s.same(plain)) << s.differences(plain);
    // a named document keeps its name
    TempDir dir;
    dir.write("doc.tlu", "text");
    run_script("<F3>doc<Enter>x<F4>other<Esc>!<F2>x", dir);
    EXPECT_EQ(dir.read("doc.tlu"), "text!");
    EXPECT_EQ(documents(dir), std::vector<std::string>{"doc.tlu"});
}

// What the name box shows is the name taken: nothing typed (or only keys
// without a character) saves nothing, as Esc.
TEST(Files, TheNameEntryTakesWhatItShows) {
    struct Case {
        const char* keys;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"ab<F4><Enter>", {}},
        {"ab<F4><F1>z<Enter>x", {"z.tlu"}},
        {"ab<F4>x<Left>y<Enter>x", {"xy.tlu"}},
        {"ab<F4><Up><Down><Enter>", {}},
        {"one<F4>a<C-a>b<Enter>x", {"ab.tlu"}},
        {"one<F4><C-b><C-z><Enter>", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        run_script(c.keys, dir);
        EXPECT_EQ(documents(dir), c.files) << c.keys;
    }
    EXPECT_TRUE(screen_of("ab<F4><Enter>").same(screen_of("ab")));
}

TEST(Files, NameEntryTakesTenCharacters) {
    TempDir dir;
    run_script("ab<F4>abcdefghijklmn<Enter>x", dir);
    EXPECT_EQ(documents(dir), std::vector<std::string>{"abcdefghij.tlu"});
}

TEST(Files, OpenMatchesANameInAnyCase) {
    TempDir dir;
    dir.write("LETTER.TLU", "dear");
    run_script("<F3>letter<Enter>x!<F2>x", dir);
    EXPECT_EQ(dir.read("LETTER.TLU"), "dear!");
    EXPECT_EQ(documents(dir), std::vector<std::string>{"LETTER.TLU"});
    // two candidates: none is taken
    TempDir two;
    two.write("A.TLU", "1");
    two.write("A.tlu", "2");
    auto run = run_script("<F3>a<Enter>x", two);
    EXPECT_EQ(run.out, "buff= 0   0");
}

TEST(Files, CloseDiscardsTheDocument) {
    Shot s = screen_of("<F5>abc<Enter>def<F8>");
    Shot fresh = screen_of("");
    EXPECT_TRUE(s.same(fresh)) << s.differences(fresh); // text, name, indicator
    // and close after a named document is back to Noname.tlu
    Shot named = screen_of("<F3>d<Enter>x<F8>", [](TempDir& d) { d.write("d.tlu", "zz"); });
    EXPECT_TRUE(named.same(fresh)) << named.differences(fresh);
}

TEST(Files, RoundTripOfAFullDocument) {
    // every kind of byte typing makes, in both scripts, up to the last byte
    std::mt19937 rng(7);
    const std::string kinds = "ahulxAkgWM17.,;:?!()<>[]{}|\\`~^ ";
    std::string keys, bytes;
    while (bytes.size() < 9999) {
        unsigned r = rng() % 100;
        if (r < 3) {
            keys += "<F5>";
            bytes += '\x02';
        } else if (r < 6) {
            keys += "<Enter>";
            bytes += '\r';
        } else if (r < 8) {
            keys += "<Tab>";
            bytes += '\t';
        } else {
            char c = kinds[rng() % kinds.size()];
            keys += c == '<'   ? std::string("<lt>")
                    : c == ' ' ? std::string("<Space>")
                               : std::string(1, c);
            bytes += c;
        }
    }
    keys += "z"; // one past the limit: refused with a beep
    TempDir dir;
    auto run = run_script(keys + "<F4>full<Enter>x<F8><F3>full<Enter>x<F4>again<Enter>x", dir);
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
    EXPECT_EQ(dir.read("full.tlu"), bytes);
    EXPECT_EQ(dir.read("again.tlu"), bytes);
}

// A signal that ends the editor keeps the text beside the document, under
// the document's name: also in the middle of a name entry (the half-typed
// name is no name yet), also when the program dies of a fault.
TEST(Files, EveryEndingSignalKeepsTheTextUnderTheDocumentsName) {
    struct Case {
        int signal;
        const char* keys;
        const char* file; // the rescue file
        const char* text;
    };
    const Case cases[] = {
        {SIGTERM, "hello<F4>zz/", "Noname.tlu.save", "hello"},
        {SIGTERM, "hello<F4>ab", "Noname.tlu.save", "hello"},
        {SIGHUP, "hello<F4>/", "Noname.tlu.save", "hello"},
        {SIGTERM, "<F3>doc<Enter>x!<F3>ab", "doc.tlu.save", "text!"},
        {SIGSEGV, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGBUS, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGFPE, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGILL, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGABRT, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGSEGV, "hello<F4>zz/", "Noname.tlu.save", "hello"},
        {SIGABRT, "<F3>doc<Enter>x!", "doc.tlu.save", "text!"},
        {SIGTRAP, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGSYS, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        // every other signal that ends a process unless it is taken
        {SIGINT, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGQUIT, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGUSR1, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGUSR2, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGALRM, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGVTALRM, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGPROF, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGXCPU, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGIO, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGPWR, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGSTKFLT, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGRTMIN, "ab<Enter>cd", "Noname.tlu.save", "ab\rcd"},
        {SIGRTMAX, "<F3>doc<Enter>x!", "doc.tlu.save", "text!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + c.keys);
        TempDir dir;
        auto run = ended_by(c.keys, c.signal, dir);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(dir.read(c.file), c.text);
        EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
        std::vector<std::string> want = {"doc.tlu", c.file};
        std::sort(want.begin(), want.end());
        EXPECT_EQ(documents(dir), want);
    }
}

TEST(Files, TerminationKeepsUnsavedText) {
    TempDir dir;
    dir.write("Noname.tlu.save", "an older rescue");
    // the runner writes the shot once the keys are used up, then holds
    Running editor("ab<Enter>cd", dir, {"--hold", "--shot", "end.png"});
    ASSERT_TRUE(editor.wait_for_file("end.png", std::chrono::seconds(10)));
    editor.send(SIGTERM);
    auto run = editor.finish();
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(dir.read("Noname.tlu.save"), "an older rescue");
    EXPECT_EQ(dir.read("Noname.tlu.save.1"), "ab\rcd");
}

// Nothing unsaved, nothing kept: a document just opened or saved, an empty
// new one; whether the end is a signal or a fault.
TEST(Files, NothingUnsavedNothingKept) {
    struct Case {
        const char* keys;
        int signal;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"<F3>doc<Enter>x", SIGHUP, {"doc.tlu"}},
        {"<F3>doc<Enter>x", SIGSEGV, {"doc.tlu"}},
        {"ab<F4>new<Enter>x", SIGABRT, {"doc.tlu", "new.tlu"}},
        {"<F3>doc<Enter>x!<F2>x", SIGBUS, {"doc.tlu"}},
        {"<F3>doc<Enter>x!<F2>x", SIGUSR1, {"doc.tlu"}},
        {"", SIGTERM, {"doc.tlu"}},
        {"", SIGSEGV, {"doc.tlu"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " after " + c.keys);
        TempDir dir;
        auto run = ended_by(c.keys, c.signal, dir);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(documents(dir), c.files);
        EXPECT_EQ(run.err.find(".save"), std::string::npos) << run.err;
    }
}

// Signals whose default action ends nothing, and SIGPIPE and SIGXFSZ (their
// writes fail instead), leave the editor running.
TEST(Files, SignalsThatEndNothing) {
    TempDir dir;
    Running editor("ab<shot end.png>", dir, {"--hold"});
    ASSERT_TRUE(editor.wait_for_file("end.png", std::chrono::seconds(10)));
    for (int sig : {SIGPIPE, SIGXFSZ, SIGCHLD, SIGWINCH, SIGURG, SIGCONT}) editor.send(sig);
    EXPECT_FALSE(editor.wait_until([&] { return editor.ended(); }, std::chrono::milliseconds(300)));
    editor.send(SIGTERM);
    auto run = editor.finish();
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(dir.read("Noname.tlu.save"), "ab");
}

// When the document's folder takes no file (read-only, removed, full) the
// text goes to the per-user state folder, else to the temporary folder, on
// a signal and after a fault alike, and standard error says where.
TEST(Files, TheRescueFindsAnotherPlace) {
    enum class Folder { read_only, removed, full };
    struct Case {
        const char* what;
        Folder folder;
        int signal;
        bool state;         // the state folder can be made
        bool tmpdir = true; // TMPDIR names a folder
    };
    const Case cases[] = {
        {"read-only", Folder::read_only, SIGTERM, true},
        {"read-only, a fault", Folder::read_only, SIGSEGV, true},
        {"removed", Folder::removed, SIGHUP, true},
        {"removed, a fault", Folder::removed, SIGABRT, true},
        {"full", Folder::full, SIGTERM, true},
        {"full, a fault", Folder::full, SIGBUS, true},
        {"read-only, no state folder", Folder::read_only, SIGTERM, false},
        {"removed, no state folder, a fault", Folder::removed, SIGSEGV, false},
        {"removed, no state folder, TMPDIR no folder", Folder::removed, SIGTERM, false, false},
    };
    const bool root = tolu::test::running_as_root();
    // root may write in a read-only folder: those cases run as an ordinary user
    const bool hand_over = !root || tolu::test::ordinary_user_runs_the_build();
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folder == Folder::read_only && !hand_over) {
            skipped.push_back(c.what);
            continue;
        }
        TempDir work, elsewhere;
        if (c.folder == Folder::full) {
            // a small file system of its own, full at the end
            if (!root || ::mount("tmpfs", work.path().c_str(), "tmpfs", 0, "size=64k") != 0) {
                skipped.push_back(c.what);
                continue;
            }
        }
        tolu::test::give_to_ordinary_user(work.path());
        tolu::test::give_to_ordinary_user(elsewhere.path());
        fs::path state = elsewhere / "state", tmp = elsewhere / "tmp";
        if (!c.state) elsewhere.write("state", "a file, no folder");
        fs::create_directory(tmp);
        tolu::test::give_to_ordinary_user(tmp);
        if (root) {
            std::string why = cannot_run_as(tolu::test::ordinary_uid, tolu::test::ordinary_gid);
            if (!why.empty()) GTEST_SKIP() << why;
        }
        tolu::e2e::RunOptions options;
        options.env = {sanitizer_leaves_faults, "XDG_STATE_HOME=" + state.string(),
                       "TMPDIR=" + (c.tmpdir ? tmp : elsewhere / "none").string()};
        // root writes in any folder: a read-only one needs an ordinary user
        options.as_user = root && hand_over;
        options.uid = tolu::test::ordinary_uid;
        options.gid = tolu::test::ordinary_gid;
        {
            Running editor("hello<shot end.png>", work, {"--hold"}, options);
            ASSERT_TRUE(editor.wait_for_file("end.png", std::chrono::seconds(10)));
            if (c.folder == Folder::read_only) {
                fs::permissions(work.path(), fs::perms::owner_read | fs::perms::owner_exec);
            } else if (c.folder == Folder::removed) {
                fs::remove_all(work.path());
            } else {
                std::ofstream fill(work / "filler", std::ios::binary);
                std::string block(4096, 'x');
                while (fill.write(block.data(), block.size())) {
                }
            }
            editor.send(c.signal);
            auto run = editor.finish();
            EXPECT_EQ(run.signal, c.signal);
            fs::path kept = c.state ? state / "tolu" / "Noname.tlu.save" : tmp / "Noname.tlu.save";
            if (!c.tmpdir) { // /tmp, under the first name free there
                std::smatch m;
                ASSERT_TRUE(std::regex_search(
                    run.err, m, std::regex("kept in (/tmp/Noname\\.tlu\\.save[.0-9]*)")))
                    << run.err;
                kept = m[1].str();
            }
            std::ifstream in(kept, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello") << run.err;
            EXPECT_NE(run.err.find("kept in " + kept.string()), std::string::npos) << run.err;
            if (c.folder != Folder::removed && fs::exists(work / "Noname.tlu.save")) {
                // only a copy kept a second after the typing, before the folder changed
                std::ifstream copy(work / "Noname.tlu.save", std::ios::binary);
                EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copy), {}), "hello");
            }
            if (!c.tmpdir) fs::remove(kept);
        }
        std::error_code ec; // (a removed folder is gone)
        fs::permissions(work.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        if (c.folder == Folder::full) ::umount2(work.path().c_str(), MNT_DETACH);
    }
    if (!skipped.empty())
        GTEST_SKIP() << "the others ran; a full folder needs root to mount one, a read-only one "
                        "an ordinary user who may run this build's programs";
}
