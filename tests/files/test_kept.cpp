// SPDX-License-Identifier: GPL-3.0-or-later
// The kept copy of the unsaved text (what an end no handler sees, kill -9,
// leaves), the rescue's names and places, and the notice of text kept for a
// document when the editor starts on it: tolu-script as a process. A
// script's <pause MS> counts on the copy's clock as exactly MS, so each case
// is the same on a busy machine.
#include "as_user.h"
#include "run.h"
#include "shot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

using namespace tolu::e2e;
namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The files in folder whose names start with prefix, with their text.
std::map<std::string, std::string> files(const fs::path& folder, const std::string& prefix) {
    std::map<std::string, std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        std::string n = e.path().filename().string();
        if (n.rfind(prefix, 0) == 0 && e.is_regular_file()) found[n] = contents(e.path());
    }
    return found;
}

// The state and temporary folders inside the test's own.
RunOptions own_places(const TempDir& dir) {
    fs::create_directories(dir / "state");
    fs::create_directories(dir / "tmp");
    RunOptions o;
    o.env = {"XDG_STATE_HOME=" + (dir / "state").string(), "TMPDIR=" + (dir / "tmp").string()};
    return o;
}

// Editors run at once, each in a folder of its own, on the keys and a shot
// once they are used; then each is sent its signal.
struct Ended {
    std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
    tolu::e2e::Run run;
};
struct Batch {
    struct One {
        std::unique_ptr<TempDir> dir = std::make_unique<TempDir>();
        std::unique_ptr<Running> editor;
        std::string keys;
        int signal;
    };
    std::vector<One> all;
    void start(const std::string& keys, int sig, std::vector<std::string> args = {},
               std::function<void(const TempDir&, RunOptions&)> adjust = {}) {
        One one;
        one.keys = keys;
        one.signal = sig;
        RunOptions o = own_places(*one.dir);
        if (adjust) adjust(*one.dir, o);
        args.insert(args.begin(), "--hold");
        one.editor = std::make_unique<Running>(keys + "<shot end.png>", *one.dir, args, o);
        all.push_back(std::move(one));
    }
    // In the order started.
    std::vector<Ended> finish() {
        std::vector<Ended> out;
        for (One& one : all) {
            EXPECT_TRUE(one.editor->wait_for_file("end.png", std::chrono::seconds(30))) << one.keys;
            one.editor->send(one.signal);
            Ended e;
            e.run = one.editor->finish();
            EXPECT_EQ(e.run.signal, one.signal) << one.keys << "\n" << e.run.err;
            one.editor.reset();
            e.dir = std::move(one.dir);
            out.push_back(std::move(e));
        }
        return out;
    }
};

const Rect NOTICE{200, 464, 545, 478};

} // namespace

// What a kill leaves: the text as it was a second after typing paused, or
// at most a second and a half after the first change it lacks while typing
// goes on; in a box too; a beep's second counts as a pause. A signal the
// editor takes writes the newest text over the copy.
TEST(KeptCopy, WhatTheCopyHoldsWhenTheEditorIsKilled) {
    struct Case {
        const char* what;
        const char* keys;
        int signal;
        std::vector<std::string> holds; // what Noname.tlu.save may hold; none: no copy
    };
    const Case cases[] = {
        {"a pause of a second", "abc<pause 1100>", SIGKILL, {"abc"}},
        {"typed on after the pause", "abc<pause 1100>de", SIGKILL, {"abc", "abcde"}},
        // keys 400 ms apart: the copy of the first four at 1.5 s, during the
        // pause after the fourth (a later copy only when the kill comes late)
        {"typing that goes on",
         "a<pause 400>b<pause 400>c<pause 400>d<pause 400>e",
         SIGKILL,
         {"abcd", "abcde"}},
        {"a pause in the Save as box", "abc<F4>na<pause 1100>", SIGKILL, {"abc"}},
        {"a pause in the exit question", "abc<Esc><pause 1100>", SIGKILL, {"abc"}},
        {"the beep after a print", "abc<F10><shot p.png>", SIGKILL, {"abc"}},
        {"kill -32, which the C library keeps", "abc<pause 1100>", 32, {"abc"}},
        {"a signal writes over the copy", "abc<pause 1100>de", SIGTERM, {"abcde"}},
        {"saved", "abc<pause 1100><F4>doc<Enter>x", SIGKILL, {}},
        {"closed", "abc<pause 1100><F8>", SIGKILL, {}},
        {"back to an empty new document", "abc<pause 1100><BS><BS><BS><pause 1100>", SIGKILL, {}},
    };
    Batch batch;
    for (const Case& c : cases) batch.start(c.keys, c.signal);
    std::vector<Ended> ended = batch.finish();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const TempDir& dir = *ended[i].dir;
        auto kept = files(dir.path(), "Noname.tlu.save");
        if (c.holds.empty()) {
            EXPECT_TRUE(kept.empty()) << kept.begin()->first;
        } else {
            ASSERT_EQ(kept.size(), 1u) << ended[i].run.err;
            EXPECT_NE(std::find(c.holds.begin(), c.holds.end(), kept["Noname.tlu.save"]),
                      c.holds.end())
                << kept["Noname.tlu.save"];
        }
        // nothing half written, nothing elsewhere
        EXPECT_TRUE(files(dir.path(), ".").empty());
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));
        EXPECT_FALSE(fs::exists(dir / "state" / "tolu" / "Noname.tlu.save"));
    }
}

// A pause is real time: a signal that comes during it is taken at once.
TEST(KeptCopy, ASignalDuringAPause) {
    TempDir dir;
    Running editor("abc<shot p.png><pause 600000>", dir, {}, own_places(dir));
    ASSERT_TRUE(editor.wait_for_file("p.png", std::chrono::seconds(30)));
    editor.send(SIGTERM);
    auto run = editor.finish();
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(files(dir.path(), "Noname.tlu.save"),
              (std::map<std::string, std::string>{{"Noname.tlu.save", "abc"}}));
}

// When the editor ends of itself, the copy goes (the user said so); when
// the keys of a script run out, it stays with the newest text; none is
// made before one is due.
TEST(KeptCopy, TheEndsOfTheEditor) {
    struct Case {
        const char* keys;
        int status;
        const char* holds; // nullptr: no copy
    };
    const Case cases[] = {
        {"abc<pause 1100><Esc>y", 1, nullptr},
        {"abc<pause 1100><Left><Esc>y", 0, nullptr},
        {"abc<pause 1100>de", 3, "abcde"},
        {"abc<pause 500>de", 3, nullptr},
    };
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<Running>> editors;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<TempDir>());
        editors.push_back(std::make_unique<Running>(
            c.keys, *dirs.back(), std::vector<std::string>{}, own_places(*dirs.back())));
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.keys);
        const TempDir& dir = *dirs[i];
        auto run = editors[i]->finish();
        EXPECT_EQ(run.status, c.status) << run.err;
        auto kept = files(dir.path(), "Noname.tlu.save");
        if (!c.holds)
            EXPECT_TRUE(kept.empty());
        else
            EXPECT_EQ(kept, (std::map<std::string, std::string>{{"Noname.tlu.save", c.holds}}));
    }
}

// A copy is never written over a file it did not write: an older rescue
// keeps its name; a copy the user took away (or a file put in its place)
// stays as it is, and the next copy takes the name again, or the next.
TEST(KeptCopy, NeverOverAFileItDidNotWrite) {
    {
        Batch batch;
        batch.start("abc<pause 1100>", SIGKILL, {},
                    [](const TempDir& d, RunOptions&) { d.write("Noname.tlu.save", "older"); });
        std::vector<Ended> ended = batch.finish();
        EXPECT_EQ(files(ended[0].dir->path(), "Noname.tlu.save"),
                  (std::map<std::string, std::string>{{"Noname.tlu.save", "older"},
                                                      {"Noname.tlu.save.1", "abc"}}));
    }
    struct Case {
        const char* what;
        bool replaced; // another file in the copy's place, else moved away
        std::map<std::string, std::string> after;
    };
    const Case cases[] = {
        {"taken away", false, {{"Noname.tlu.save", "abcde"}}},
        {"another file in its place",
         true,
         {{"Noname.tlu.save", "other"}, {"Noname.tlu.save.1", "abcde"}}},
    };
    TempDir dirs[std::size(cases)];
    std::vector<std::unique_ptr<Running>> editors;
    for (const TempDir& dir : dirs)
        editors.push_back(std::make_unique<Running>(
            "abc<pause 1100><shot a.png><pause 2000>de<pause 1100><shot b.png>", dir,
            std::vector<std::string>{"--hold"}, own_places(dir)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        ASSERT_TRUE(editors[i]->wait_for_file("a.png", std::chrono::seconds(30)));
        fs::rename(dirs[i] / "Noname.tlu.save", dirs[i] / "mine.tlu");
        if (cases[i].replaced) dirs[i].write("Noname.tlu.save", "other");
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const TempDir& dir = dirs[i];
        ASSERT_TRUE(editors[i]->wait_for_file("b.png", std::chrono::seconds(30)));
        editors[i]->send(SIGKILL);
        editors[i]->finish();
        EXPECT_EQ(contents(dir / "mine.tlu"), "abc");
        EXPECT_EQ(files(dir.path(), "Noname.tlu.save"), c.after);
    }
}

// Where the document's folder takes no file, the copy goes where a rescue
// would (the state folder), and standard error says so.
TEST(KeptCopy, AFolderThatTakesNoFile) {
    const bool root = tolu::test::running_as_root();
    TempDir dir;
    RunOptions o = own_places(dir);
    copy_fonts(dir);
    o.copy_fonts = false;
    for (const char* d : {"", "state", "tmp"}) tolu::test::give_to_ordinary_user(dir / d);
    // root writes in any folder: a read-only one needs an ordinary user
    o.as_user = root;
    o.uid = tolu::test::ordinary_uid;
    o.gid = tolu::test::ordinary_gid;
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    tolu::e2e::Run run;
    {
        Running editor("hello<pause 1100><shot " + (dir / "tmp" / "end.png").string() + ">", dir,
                       {"--hold"}, o);
        EXPECT_TRUE(editor.wait_for_file("tmp/end.png", std::chrono::seconds(30)));
        editor.send(SIGKILL);
        run = editor.finish();
    }
    fs::permissions(dir.path(), fs::perms::owner_all);
    fs::path kept = dir / "state" / "tolu" / "Noname.tlu.save";
    EXPECT_EQ(contents(kept), "hello") << run.err;
    EXPECT_NE(run.err.find("a copy of the unsaved text is kept in " + kept.string() +
                           " (the document's folder did not take it)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(files(dir.path(), "Noname").empty());
}

// Names and places of the rescue and the copy alike: a name too long for
// ".save" is shortened as a save's temporary is; a path too long to be
// named whole still has its rescue beside the document; standard error
// names the file.
TEST(Rescue, LongNamesAndPaths) {
    struct Case {
        const char* what;
        std::string document;
        std::string pattern; // the kept file's name, in the test's folder
    };
    const std::string deep = [] {
        std::string p;
        for (int i = 0; i < 2043; ++i) p += "./";
        return p + "d.tlu";
    }();
    const Case cases[] = {
        {"a name of 250 bytes: room for .save", std::string(246, 'n') + ".tlu",
         std::string(246, 'n') + "\\.tlu\\.save"},
        {"252 bytes", std::string(248, 'n') + ".tlu", "n{241}~[0-9a-f]{8}\\.save"},
        {"255 bytes", std::string(251, 'n') + ".tlu", "n{241}~[0-9a-f]{8}\\.save"},
        {"a path of 4091 bytes", deep, "d\\.tlu\\.save"},
    };
    Batch batch;
    for (const Case& c : cases)
        for (int sig : {SIGTERM, SIGKILL})
            batch.start(sig == SIGKILL ? "hi<pause 1100>" : "hi", sig, {c.document});
    std::vector<Ended> ended = batch.finish();
    std::size_t at = 0;
    for (const Case& c : cases) {
        for (int sig : {SIGTERM, SIGKILL}) {
            SCOPED_TRACE(std::string(c.what) + (sig == SIGKILL ? ", the copy" : ", the rescue"));
            const TempDir& dir = *ended[at].dir;
            const tolu::e2e::Run& run = ended[at++].run;
            std::vector<std::string> kept;
            for (const auto& [name, text] : files(dir.path(), "")) {
                if (!std::regex_match(name, std::regex(c.pattern))) continue;
                kept.push_back(name);
                EXPECT_EQ(text, "hi");
            }
            ASSERT_EQ(kept.size(), 1u) << run.err;
            if (sig == SIGTERM) {
                EXPECT_NE(run.err.find("kept in " + (dir / kept[0]).string()), std::string::npos)
                    << run.err;
            } else if (kept[0].find('~') != std::string::npos) {
                // the copy's shortened name is said at once
                EXPECT_NE(run.err.find((dir / kept[0]).string() + " (the document's name "
                                                                  "shortened to fit)"),
                          std::string::npos)
                    << run.err;
            }
        }
    }
}

// In a folder others may write (sticky, as /tmp), another user who takes
// every plain name stops nothing: the text goes under a random name there,
// which standard error gives; nothing of theirs is touched.
TEST(Rescue, NamesOthersTookInASharedFolder) {
    const bool root = tolu::test::running_as_root();
    TempDir dir;
    fs::path shared = dir / "shared";
    fs::create_directory(shared);
    fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    std::vector<std::string> planted = {"plan.tlu.save"};
    for (int i = 1; i <= 999; ++i) planted.push_back("plan.tlu.save." + std::to_string(i));
    for (const std::string& p : planted) {
        fs::path f = dir.write("shared/" + p, "theirs");
        if (root) {
            ASSERT_EQ(::chown(f.c_str(), tolu::test::other_uid, tolu::test::other_gid), 0);
        }
    }
    for (int sig : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(sig == SIGKILL ? "the copy" : "the rescue");
        Batch batch;
        batch.start(sig == SIGKILL ? "secret<pause 1100>" : "secret", sig,
                    {(shared / "plan.tlu").string()}, [&](const TempDir& work, RunOptions& o) {
                        for (const char* d : {"", "state", "tmp"})
                            tolu::test::give_to_ordinary_user(work / d);
                        o.as_user = root;
                        o.uid = tolu::test::ordinary_uid;
                        o.gid = tolu::test::ordinary_gid;
                    });
        tolu::e2e::Run run = batch.finish()[0].run;
        std::vector<fs::path> mine;
        for (const auto& [name, text] : files(shared, "plan.tlu.save")) {
            if (text == "theirs") continue;
            mine.push_back(shared / name);
            EXPECT_TRUE(std::regex_match(name, std::regex(R"(plan\.tlu\.save\.[A-Za-z0-9]{8})")))
                << name;
            EXPECT_EQ(text, "secret");
        }
        ASSERT_EQ(mine.size(), 1u) << run.err;
        EXPECT_NE(run.err.find(mine[0].string() + " (the plain names were taken)"),
                  std::string::npos)
            << run.err;
        struct stat st;
        ASSERT_EQ(::stat(mine[0].c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        if (root) {
            EXPECT_EQ(st.st_uid, tolu::test::ordinary_uid);
        }
        fs::remove(mine[0]);
        EXPECT_EQ(files(shared, "").size(), planted.size()); // theirs, as they were
    }
}

// When the editor starts on a document (the command line, or F3) for
// which text is kept that the user has not taken back (newer than the
// document, this user's), the status bar says so until the next key, and
// standard error names every such file. Nothing is removed or changed.
TEST(KeptNotice, TextKeptForTheDocument) {
    struct Case {
        const char* what;
        std::string file; // kept text; "state/..." in the state folder
        int age;          // seconds older than the document (negative: newer)
        bool told;
        bool other_user = false;
        bool no_document = false;
        bool opened = false; // with F3, not on the command line
    };
    const Case cases[] = {
        {"a copy beside it, newer", "doc.tlu.save", -100, true},
        {"a copy beside it, older", "doc.tlu.save", 100, false},
        {"a numbered copy", "doc.tlu.save.7", -100, true},
        {"a copy under a random name", "doc.tlu.save.q3ZbW1xA", -100, true},
        {"a copy in the state folder", "state/tolu/doc.tlu.save", -100, true},
        {"opened with F3", "doc.tlu.save", -100, true, false, false, true},
        {"a new document's copy", "doc.tlu.save", 0, true, false, true},
        {"another user's", "doc.tlu.save", -100, false, true},
        {"only like a copy's name", "doc.tlu.saved", -100, false},
        {"only like a numbered one", "doc.tlu.save.1000", -100, false},
        {"another document's", "adoc.tlu.save", -100, false},
        {"the old text of a save cut short", "state/tolu/doc.tlu.tolu-old-Ab12Cd", 100, true},
    };
    const bool root = tolu::test::running_as_root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.other_user && !root) continue;
        TempDir dir;
        RunOptions o = own_places(dir);
        fs::create_directories(dir / "state" / "tolu");
        fs::path kept = dir.write(c.file, "kept text");
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (!c.no_document) {
            fs::path doc = dir.write("doc.tlu", "text");
            timespec times[2] = {now, now};
            ASSERT_EQ(::utimensat(AT_FDCWD, doc.c_str(), times, 0), 0);
        }
        timespec at = now;
        at.tv_sec -= c.age;
        timespec times[2] = {at, at};
        ASSERT_EQ(::utimensat(AT_FDCWD, kept.c_str(), times, 0), 0);
        if (c.other_user) {
            ASSERT_EQ(::chown(kept.c_str(), tolu::test::other_uid, 0), 0);
        }
        std::string keys =
            c.opened ? "<F3>doc<Enter>x<shot s.png>x<shot t.png>" : "<shot s.png>x<shot t.png>";
        auto run = run_script(
            keys, dir, c.opened ? std::vector<std::string>{} : std::vector<std::string>{"doc.tlu"},
            o);
        EXPECT_EQ(run.status, 3) << run.err;
        Shot s = load_shot(dir / "s.png"), t = load_shot(dir / "t.png");
        EXPECT_EQ(s.count(12, NOTICE) > 0, c.told);
        EXPECT_EQ(t.count(12, NOTICE), 0); // gone at the next key
        EXPECT_EQ(run.err.find(kept.string()) != std::string::npos, c.told) << run.err;
        EXPECT_EQ(contents(kept), "kept text");
    }
}
