// SPDX-License-Identifier: GPL-3.0-or-later
// Saving never destroys the previous file: each step of the save failing in
// turn leaves the old file whole, no partial file, and the document unsaved.
// It never writes what this user may not write, follows links, and clears
// away what a killed save left.
#include "as_user.h"
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "files/filec.h"
#include "io/files.h"
#include "machine/rescue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using tolu::io::FileOps;
using tolu::io::SaveResult;

namespace {

enum class Step { none, create, write, flush, close, rename };

struct FailingOps : FileOps {
    Step fail = Step::none;
    int create(const std::string& path, unsigned mode) override {
        if (fail == Step::create) {
            errno = EACCES;
            return -1;
        }
        return FileOps::create(path, mode);
    }
    bool write(int fd, const char* data, std::size_t n) override {
        if (fail == Step::write) {
            FileOps::write(fd, data, n / 2); // half of it reached the disk
            return false;
        }
        return FileOps::write(fd, data, n);
    }
    bool flush(int fd) override { return fail != Step::flush && FileOps::flush(fd); }
    bool close(int fd) override { return FileOps::close(fd) && fail != Step::close; }
    bool rename(const std::string& a, const std::string& b) override {
        return fail != Step::rename && FileOps::rename(a, b);
    }
};

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> folder(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Failure {
    Step step;
    SaveResult result;
};
const Failure failures[] = {
    {Step::create, SaveResult::cannot_create}, {Step::write, SaveResult::cannot_write},
    {Step::flush, SaveResult::cannot_write},   {Step::close, SaveResult::cannot_write},
    {Step::rename, SaveResult::cannot_write},
};

} // namespace

TEST(SafeSave, AFailedStepLeavesTheOldFileAsItWas) {
    for (const Failure& c : failures) {
        tolu::test::InTempDir dir;
        { std::ofstream("doc.tlu", std::ios::binary) << "old text"; }
        FailingOps ops;
        ops.fail = c.step;
        std::string text(5000, 'x');
        EXPECT_EQ(tolu::io::save_file("doc.tlu", text.data(), text.size(), ops), c.result);
        EXPECT_EQ(contents("doc.tlu"), "old text");
        EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"doc.tlu"});
    }
}

// /dev/shm is a folder like any other: a document is made and saved there
// (only the devices of /dev and the descriptors of /proc are written as
// they are, never made or replaced).
TEST(SafeSave, ANewDocumentInDevShm) {
    char made[] = "/dev/shm/tolu-save-XXXXXX";
    if (::access("/dev/shm", W_OK | X_OK) != 0 || !::mkdtemp(made))
        GTEST_SKIP() << "no /dev/shm to write";
    const fs::path dir = made;
    const std::string doc = (dir / "a.tlu").string(), text = "a\rb";
    EXPECT_EQ(tolu::io::save_file(doc, text.data(), text.size()), SaveResult::ok);
    EXPECT_EQ(contents(doc), text);
    std::string kept;
    FileOps ops;
    EXPECT_EQ(tolu::io::save_document(doc, "c", 1, {true, text}, kept, ops), SaveResult::ok);
    EXPECT_EQ(contents(doc), "c");
    EXPECT_EQ(kept, "");
    std::error_code ec;
    fs::remove_all(dir, ec);
}

TEST(SafeSave, ReplacesTheFileAndKeepsItsPermissions) {
    tolu::test::InTempDir dir;
    { std::ofstream("doc.tlu", std::ios::binary) << "old text, longer than the new"; }
    fs::permissions("doc.tlu",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const char text[] = "a\rb";
    ASSERT_EQ(tolu::io::save_file("doc.tlu", text, 3), SaveResult::ok);
    EXPECT_EQ(contents("doc.tlu"), "a\rb");
    EXPECT_EQ(fs::status("doc.tlu").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"doc.tlu"});
}

TEST(SafeSave, TheEditorKeepsTheDocumentUnsavedWhenWritingFails) {
    for (const Failure& c : failures) {
        tolu::test::Editor ed;
        { std::ofstream("doc.tlu", std::ios::binary) << "old"; }
        ASSERT_EQ(ed.run("<F3>doc<Enter>x"), -1); // open it
        ASSERT_EQ(tolu::f.saved, 1);
        FailingOps ops;
        ops.fail = c.step;
        ed.host.file_ops = &ops;
        testing::internal::CaptureStdout();
        ed.run("new<F2>x"); // x dismisses the error box
        std::string out = testing::internal::GetCapturedStdout();
        ed.host.file_ops = nullptr;
        EXPECT_EQ(tolu::f.saved, 0);
        EXPECT_EQ(out.rfind("buff= ", 0), 0u) << out; // the error box came up
        EXPECT_EQ(contents("doc.tlu"), "old");
        EXPECT_EQ(folder(fs::current_path()),
                  std::vector<std::string>({"doc.tlu", "qzxmal1.fnt", "qzxmal1.ref"}));
        // a later save that works writes the file
        ed.run("<F2>x");
        EXPECT_EQ(tolu::f.saved, 1);
        EXPECT_EQ(contents("doc.tlu"), "oldnew");
    }
}

namespace {

using tolu::test::ordinary_gid;
using tolu::test::ordinary_uid;
using tolu::test::other_gid;
using tolu::test::other_uid;

constexpr gid_t shared_gid = 4243; // a group the ordinary user is in, for some cases

// Writes a file in the current folder and gives it a mode and, as root, an
// owner (the ordinary user's unless given).
void make(const std::string& name, const std::string& text, unsigned mode, uid_t uid = ordinary_uid,
          gid_t gid = ordinary_gid) {
    { std::ofstream(name, std::ios::binary) << text; }
    if (tolu::test::running_as_root()) (void)::chown(name.c_str(), uid, gid);
    ::chmod(name.c_str(), mode);
}

void symlink_to(const std::string& name, const std::string& to) {
    fs::create_symlink(to, name);
    if (tolu::test::running_as_root()) (void)::lchown(name.c_str(), ordinary_uid, ordinary_gid);
}

void folder_of_user(const std::string& name) {
    fs::create_directory(name);
    tolu::test::give_to_ordinary_user(name);
}

// What a symbolic link says; "" for anything else.
std::string link_text(const std::string& name) {
    std::error_code ec;
    return fs::read_symlink(name, ec).string();
}

struct stat status_of(const std::string& name) {
    struct stat st {};
    ::stat(name.c_str(), &st);
    return st;
}

// The names under the current folder, folders included, so that a temporary
// left anywhere shows.
std::vector<std::string> tree() {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator("."))
        names.push_back(e.path().lexically_relative(".").string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// As an ordinary user in a folder of their own: what may not be written is
// refused and stays as it was; links are followed and stay links.
TEST(SafeSave, PermissionsAndLinksAsAnOrdinaryUser) {
    const bool root = tolu::test::running_as_root();
    using Names = std::vector<std::string>;
    struct Case {
        const char* what;
        bool needs_root; // to give a file to another user
        std::vector<gid_t> groups;
        std::function<void(const fs::path& dir)> setup;
        const char* save;
        SaveResult result;
        std::function<void()> check;
        Names after;
    };
    const Case cases[] = {
        {"a read-only file (444)",
         false,
         {},
         [](const fs::path&) { make("old.tlu", "old", 0444); },
         "old.tlu",
         SaveResult::cannot_create,
         [] {
             EXPECT_EQ(contents("old.tlu"), "old");
             EXPECT_EQ(status_of("old.tlu").st_mode & 07777, 0444u);
         },
         Names{"old.tlu"}},
        {"another user's file, not writable for this one",
         true,
         {},
         [](const fs::path&) { make("doc.tlu", "old", 0644, other_uid, other_gid); },
         "doc.tlu",
         SaveResult::cannot_create,
         [] {
             EXPECT_EQ(contents("doc.tlu"), "old");
             EXPECT_EQ(status_of("doc.tlu").st_uid, other_uid);
         },
         Names{"doc.tlu"}},
        // the owner cannot be given away without root: it becomes this user
        {"another user's file, writable through a shared group",
         true,
         {shared_gid},
         [](const fs::path&) { make("doc.tlu", "old", 0664, other_uid, shared_gid); },
         "doc.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(contents("doc.tlu"), "new");
             EXPECT_EQ(status_of("doc.tlu").st_gid, shared_gid);
             EXPECT_EQ(status_of("doc.tlu").st_mode & 07777, 0664u);
         },
         Names{"doc.tlu"}},
        {"another user's file, writable by all (666)",
         true,
         {},
         [](const fs::path&) { make("doc.tlu", "old", 0666, other_uid, other_gid); },
         "doc.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(contents("doc.tlu"), "new");
             EXPECT_EQ(status_of("doc.tlu").st_mode & 07777, 0666u);
         },
         Names{"doc.tlu"}},
        {"a link into another folder",
         false,
         {},
         [](const fs::path&) {
             folder_of_user("real");
             make("real/target.tlu", "old", 0640);
             symlink_to("link.tlu", "real/target.tlu");
         },
         "link.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(link_text("link.tlu"), "real/target.tlu");
             EXPECT_EQ(contents("real/target.tlu"), "new");
             EXPECT_EQ(status_of("real/target.tlu").st_mode & 07777, 0640u);
         },
         Names{"link.tlu", "real", "real/target.tlu"}},
        {"a chain of links, absolute and relative to their own folder",
         false,
         {},
         [](const fs::path& dir) {
             folder_of_user("real");
             folder_of_user("hop");
             make("real/target.tlu", "old", 0600);
             symlink_to("hop/b.tlu", "../real/target.tlu");
             symlink_to("link.tlu", (dir / "hop/b.tlu").string());
         },
         "link.tlu",
         SaveResult::ok,
         [] {
             EXPECT_TRUE(fs::is_symlink("link.tlu"));
             EXPECT_EQ(link_text("hop/b.tlu"), "../real/target.tlu");
             EXPECT_EQ(contents("real/target.tlu"), "new");
         },
         Names{"hop", "hop/b.tlu", "link.tlu", "real", "real/target.tlu"}},
        {"a link that leads nowhere yet",
         false,
         {},
         [](const fs::path&) {
             folder_of_user("real");
             symlink_to("new.tlu", "real/missing.tlu");
         },
         "new.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(link_text("new.tlu"), "real/missing.tlu");
             EXPECT_EQ(contents("real/missing.tlu"), "new");
         },
         Names{"new.tlu", "real", "real/missing.tlu"}},
        {"a link to a read-only file",
         false,
         {},
         [](const fs::path&) {
             folder_of_user("real");
             make("real/target.tlu", "old", 0444);
             symlink_to("link.tlu", "real/target.tlu");
         },
         "link.tlu",
         SaveResult::cannot_create,
         [] { EXPECT_EQ(contents("real/target.tlu"), "old"); },
         Names{"link.tlu", "real", "real/target.tlu"}},
        // written in place: the names stay one file
        {"a file with a second hard link",
         false,
         {},
         [](const fs::path&) {
             make("doc.tlu", "old text", 06754);
             fs::create_hard_link("doc.tlu", "other.tlu");
         },
         "doc.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(contents("doc.tlu"), "new");
             EXPECT_EQ(contents("other.tlu"), "new");
             EXPECT_EQ(status_of("doc.tlu").st_ino, status_of("other.tlu").st_ino);
             EXPECT_EQ(status_of("doc.tlu").st_nlink, 2u);
             // the writing cleared them, the save gives them back
             EXPECT_EQ(status_of("doc.tlu").st_mode & 07777, 06754u);
         },
         Names{"doc.tlu", "other.tlu"}},
        // set-id and sticky bits are the file's too
        {"a file with the set-user-id, set-group-id and sticky bits",
         false,
         {},
         [](const fs::path&) { make("doc.tlu", "old", 07754); },
         "doc.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(contents("doc.tlu"), "new");
             EXPECT_EQ(status_of("doc.tlu").st_mode & 07777, 07754u);
         },
         Names{"doc.tlu"}},
        // the folder takes no temporary: the file is written in place
        {"a writable file in a folder this user may not write",
         true,
         {},
         [](const fs::path&) {
             fs::create_directory("shut");
             make("shut/doc.tlu", "old text", 0666, other_uid, other_gid);
             ::chmod("shut", 0555);
         },
         "shut/doc.tlu",
         SaveResult::ok,
         [] {
             EXPECT_EQ(contents("shut/doc.tlu"), "new");
             EXPECT_EQ(status_of("shut/doc.tlu").st_uid, other_uid);
             EXPECT_EQ(status_of("shut/doc.tlu").st_mode & 07777, 0666u);
             ::chmod("shut", 0755);
         },
         Names{"shut", "shut/doc.tlu"}},
        {"a link to itself",
         false,
         {},
         [](const fs::path&) { symlink_to("loop.tlu", "loop.tlu"); },
         "loop.tlu",
         SaveResult::cannot_create,
         [] { EXPECT_TRUE(fs::is_symlink("loop.tlu")); },
         Names{"loop.tlu"}},
    };
    std::vector<std::string> skipped;
    for (const Case& c : cases) {
        if (c.needs_root && !root) {
            skipped.push_back(c.what);
            continue;
        }
        tolu::test::InTempDir dir;
        tolu::test::give_to_ordinary_user(dir.path());
        c.setup(dir.path());
        const char* name = c.save;
        int got = tolu::test::as_ordinary_user(
            [name] { return static_cast<int>(tolu::io::save_file(name, "new", 3)); }, c.groups);
        if (got == tolu::test::cannot_drop_root) GTEST_SKIP() << "cannot stop being root";
        EXPECT_EQ(got, static_cast<int>(c.result)) << c.what;
        c.check();
        EXPECT_EQ(tree(), c.after) << c.what;
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& w : skipped) names += "\n  " + w;
        GTEST_SKIP() << "the other cases ran; these need root to give files to another user:"
                     << names;
    }
}

namespace {

// A folder every user may write, with the sticky bit (as /tmp), of root's
// or of the given owner.
void sticky_folder(const std::string& name, uid_t owner = 0, unsigned mode = 01777) {
    fs::create_directory(name);
    (void)::chown(name.c_str(), owner, owner);
    ::chmod(name.c_str(), mode);
}

// A link made by the given user.
void link_of(uid_t owner, const std::string& name, const std::string& to) {
    fs::create_symlink(to, name);
    (void)::lchown(name.c_str(), owner, owner);
}

} // namespace

// In a folder others may write: a link another user put there is not
// followed (the rule of the system's protected_symlinks); a shared document
// there is written in place (the folder refuses to have another user's file
// renamed over). As the ordinary user; as root too, for the links.
TEST(SafeSave, SharedFolders) {
    if (!tolu::test::running_as_root()) GTEST_SKIP() << "needs root to make the files of two users";
    struct Case {
        const char* what;
        std::function<void()> setup;
        const char* save;
        SaveResult result;
        std::function<void()> check;
        bool also_as_root; // root gets the same answer
    };
    const auto profile_untouched = [] {
        EXPECT_EQ(contents("profile"), "my profile");
        EXPECT_TRUE(fs::is_symlink("shared/notes.tlu"));
    };
    const Case cases[] = {
        {"another user's link in a sticky folder",
         [] {
             sticky_folder("shared");
             link_of(other_uid, "shared/notes.tlu", "../profile");
         },
         "shared/notes.tlu", SaveResult::cannot_create, profile_untouched, true},
        {"another user's link to no file yet",
         [] {
             sticky_folder("shared");
             link_of(other_uid, "shared/notes.tlu", "../made.tlu");
         },
         "shared/notes.tlu", SaveResult::cannot_create,
         [] { EXPECT_FALSE(fs::exists("made.tlu")); }, true},
        {"a link of this user's that leads to another user's link",
         [] {
             sticky_folder("shared");
             link_of(other_uid, "shared/notes.tlu", "../profile");
             link_of(ordinary_uid, "mine.tlu", "shared/notes.tlu");
         },
         "mine.tlu", SaveResult::cannot_create, profile_untouched, true},
        {"this user's own link in a sticky folder",
         [] {
             sticky_folder("shared");
             link_of(ordinary_uid, "shared/notes.tlu", "../profile");
         },
         "shared/notes.tlu", SaveResult::ok, [] { EXPECT_EQ(contents("profile"), "new"); }, false},
        {"a link of the sticky folder's owner",
         [] {
             sticky_folder("shared", other_uid);
             link_of(other_uid, "shared/notes.tlu", "../profile");
         },
         "shared/notes.tlu", SaveResult::ok, [] { EXPECT_EQ(contents("profile"), "new"); }, false},
        {"another user's link in a folder all may write, without the sticky bit",
         [] {
             sticky_folder("shared", 0, 0777);
             link_of(other_uid, "shared/notes.tlu", "../profile");
         },
         "shared/notes.tlu", SaveResult::ok, [] { EXPECT_EQ(contents("profile"), "new"); }, false},
        {"another user's document, writable by all, in a sticky folder",
         [] {
             sticky_folder("shared");
             make("shared/doc.tlu", "their old text", 0666, other_uid, other_gid);
         },
         "shared/doc.tlu", SaveResult::ok,
         [] {
             EXPECT_EQ(contents("shared/doc.tlu"), "new");
             EXPECT_EQ(status_of("shared/doc.tlu").st_uid, other_uid);
             EXPECT_EQ(folder("shared"), std::vector<std::string>{"doc.tlu"});
         },
         false},
        {"this user's own document in a sticky folder",
         [] {
             sticky_folder("shared");
             make("shared/doc.tlu", "old", 0644);
         },
         "shared/doc.tlu", SaveResult::ok,
         [] {
             EXPECT_EQ(contents("shared/doc.tlu"), "new");
             EXPECT_EQ(folder("shared"), std::vector<std::string>{"doc.tlu"});
         },
         false},
    };
    for (const Case& c : cases) {
        for (bool root : {false, true}) {
            if (root && !c.also_as_root) continue;
            SCOPED_TRACE(std::string(c.what) + (root ? ", as root" : ""));
            tolu::test::InTempDir dir;
            tolu::test::give_to_ordinary_user(dir.path());
            ::chmod(dir.path().c_str(), 0755);
            make("profile", "my profile", 0644);
            c.setup();
            const char* name = c.save;
            auto save = [name] { return static_cast<int>(tolu::io::save_file(name, "new", 3)); };
            int got = root ? save() : tolu::test::as_ordinary_user(save);
            if (got == tolu::test::cannot_drop_root) GTEST_SKIP() << "cannot stop being root";
            EXPECT_EQ(got, static_cast<int>(c.result));
            c.check();
        }
    }
}

namespace {

// A document's save finds the file changed by another program since the
// editor read it.
struct Changed {
    const char* what;
    tolu::io::Known before;
    std::function<void()> setup; // the file as the save finds it
    SaveResult result;
    std::string document;          // its text after the save
    std::vector<std::string> kept; // names of files holding the other text, and that text
    std::string kept_text;
};

} // namespace

TEST(SafeSave, ATextChangedOnDiskIsKeptBesideIt) {
    const std::string longer(20000, 't');
    const Changed cases[] = {
        {"unchanged",
         {true, "old"},
         [] { make("doc.tlu", "old", 0644); },
         SaveResult::ok,
         "new",
         {},
         ""},
        {"changed by another program",
         {true, "old"},
         [] { make("doc.tlu", "theirs", 0640); },
         SaveResult::ok,
         "new",
         {"doc.tlu.save"},
         "theirs"},
        // what the time and the size cannot tell
        {"changed, the same size and time",
         {true, "old"},
         [] {
             make("doc.tlu", "old", 0644);
             struct stat st = status_of("doc.tlu");
             {
                 std::ofstream("doc.tlu", std::ios::binary) << "odd";
             }
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             ::utimensat(AT_FDCWD, "doc.tlu", times, 0);
         },
         SaveResult::ok,
         "new",
         {"doc.tlu.save"},
         "odd"},
        {"made since: there was no file",
         {false, ""},
         [] { make("doc.tlu", "theirs", 0644); },
         SaveResult::ok,
         "new",
         {"doc.tlu.save"},
         "theirs"},
        {"made since, empty",
         {false, ""},
         [] { make("doc.tlu", "", 0644); },
         SaveResult::ok,
         "new",
         {},
         ""},
        {"removed since", {true, "old"}, [] {}, SaveResult::ok, "new", {}, ""},
        {"replaced by a longer text",
         {true, "old"},
         [longer] { make("doc.tlu", longer, 0644); },
         SaveResult::ok,
         "new",
         {"doc.tlu.save"},
         longer},
        {"an older .save is there",
         {true, "old"},
         [] {
             make("doc.tlu", "theirs", 0644);
             make("doc.tlu.save", "older", 0644);
         },
         SaveResult::ok,
         "new",
         {"doc.tlu.save.1"},
         "theirs"},
    };
    for (const Changed& c : cases) {
        SCOPED_TRACE(c.what);
        tolu::test::InTempDir dir;
        c.setup();
        std::string kept;
        FileOps ops;
        EXPECT_EQ(tolu::io::save_document("doc.tlu", "new", 3, c.before, kept, ops), c.result);
        EXPECT_EQ(contents("doc.tlu"), c.document);
        if (c.kept.empty()) {
            EXPECT_EQ(kept, "");
        } else {
            EXPECT_EQ(kept, (dir.path() / c.kept[0]).string());
            EXPECT_EQ(contents(c.kept[0]), c.kept_text);
        }
        if (fs::exists("doc.tlu.save.1")) {
            EXPECT_EQ(contents("doc.tlu.save"), "older");
        }
    }
}

// Through the editor: F2 over a file that another program changed since
// Open keeps that text, says where on the status bar until a key, and the
// next save finds the file as this one left it.
TEST(SafeSave, TheEditorKeepsAnotherProgramsTextAndSaysWhere) {
    const int bar_y = 464;
    int red_when_changed = 0, red_when_not = 0;
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        tolu::test::Editor ed;
        make("doc.tlu", "old", 0644);
        ASSERT_EQ(ed.run("<F3>doc<Enter>x"), -1);
        if (changed) make("doc.tlu", "theirs", 0644);
        testing::internal::CaptureStderr();
        ed.run("new<F2>");
        std::string err = testing::internal::GetCapturedStderr();
        // while the editor waits for the key that ends the notice
        (changed ? red_when_changed : red_when_not) = ed.count(200, bar_y, 545, 478, tolu::ERRCOL);
        EXPECT_EQ(tolu::f.saved, 1);
        EXPECT_EQ(contents("doc.tlu"), "oldnew");
        if (changed) {
            EXPECT_EQ(contents("doc.tlu.save"), "theirs");
            EXPECT_NE(err.find("kept in " + (fs::current_path() / "doc.tlu.save").string()),
                      std::string::npos)
                << err;
            ed.run("y<F2>"); // this editor's own text is on the disk now
            EXPECT_EQ(contents("doc.tlu"), "oldnewy");
        }
        EXPECT_EQ(folder(".").size(), changed ? 4u : 3u); // the fonts, doc.tlu, doc.tlu.save
    }
    EXPECT_GT(red_when_changed, 0);
    EXPECT_EQ(red_when_not, 0);
}

// Where the document's folder takes no new file the other text goes to the
// state folder; where it can be kept nowhere, nothing is written.
TEST(SafeSave, ATextChangedOnDiskInAShutFolder) {
    for (bool state : {true, false}) {
        SCOPED_TRACE(state ? "the state folder takes it" : "no place takes it");
        tolu::test::InTempDir dir;
        fs::create_directories("state");
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        ::setenv("TMPDIR", (dir.path() / "shut").c_str(), 1);
        fs::create_directory("shut");
        make("shut/doc.tlu", "theirs", 0644);
        struct NoNewFiles : FileOps {
            bool state = true;
            int create(const std::string& path, unsigned mode) override {
                if (!state || fs::path(path).parent_path().filename() == "shut") {
                    errno = EACCES;
                    return -1;
                }
                return FileOps::create(path, mode);
            }
        } ops;
        ops.state = state;
        std::string kept;
        testing::internal::CaptureStderr();
        SaveResult got =
            tolu::io::save_document("shut/doc.tlu", "new", 3, {true, "old"}, kept, ops);
        std::string err = testing::internal::GetCapturedStderr();
        if (state) {
            EXPECT_EQ(got, SaveResult::ok);
            EXPECT_EQ(contents("shut/doc.tlu"), "new");
            EXPECT_EQ(kept, (dir.path() / "state/tolu/doc.tlu.save").string());
            EXPECT_EQ(contents(kept), "theirs");
            EXPECT_NE(err.find("kept in " + kept), std::string::npos) << err;
        } else {
            EXPECT_EQ(got, SaveResult::cannot_write);
            EXPECT_EQ(contents("shut/doc.tlu"), "theirs");
            EXPECT_EQ(kept, "");
            EXPECT_NE(err.find("kept nowhere"), std::string::npos) << err;
        }
        EXPECT_EQ(folder("shut"), std::vector<std::string>{"doc.tlu"});
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("TMPDIR");
    }
}

// Root can give the owner back: the file keeps it, with its group and mode.
TEST(SafeSave, RootKeepsTheOwnerOfTheFile) {
    if (!tolu::test::running_as_root()) GTEST_SKIP() << "needs root to give a file to a user";
    tolu::test::InTempDir dir;
    make("doc.tlu", "old", 06750, ordinary_uid, shared_gid);
    ASSERT_EQ(tolu::io::save_file("doc.tlu", "new", 3), SaveResult::ok);
    struct stat st = status_of("doc.tlu");
    EXPECT_EQ(contents("doc.tlu"), "new");
    EXPECT_EQ(st.st_uid, ordinary_uid);
    EXPECT_EQ(st.st_gid, shared_gid);
    // given after the owner, whose change clears the set-id bits
    EXPECT_EQ(st.st_mode & 07777, 06750u);
}

namespace {
// A save killed (SIGKILL) once its file is written, before it is renamed.
struct KilledOps : FileOps {
    bool flush(int fd) override {
        FileOps::flush(fd);
        ::raise(SIGKILL);
        return true;
    }
};
} // namespace

TEST(SafeSave, TheNextSaveRemovesWhatAKilledSaveLeft) {
    tolu::test::InTempDir dir;
    make("doc.tlu", "old", 0644);
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KilledOps ops;
        tolu::io::save_file("doc.tlu", "new", 3, ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(contents("doc.tlu"), "old");
    std::vector<std::string> left = folder(".");
    ASSERT_EQ(left.size(), 2u);
    const std::string leftover = left[0];
    EXPECT_TRUE(std::regex_match(leftover, std::regex(R"(\.doc\.tlu\.tolu-save-[A-Za-z0-9]{6})")))
        << leftover;

    // files that only look like one stay
    const std::vector<std::string> alike = {
        ".other.tlu.tolu-save-Ab3dE9",   // another document's
        "doc.tlu.tolu-save-Ab3dE9",      // not hidden: the user's
        ".doc.tlu.tolu-save-Ab3dE",      // one letter short
        ".doc.tlu.tolu-save-Ab3dE9.bak", // longer
        ".doc.tlu.tolu-save-Ab_dE9",     // not letters and digits
        ".doc.tlu.tolu-save-Folder",     // a folder
        ".doc.tlu.tolu-save-Link12",     // a link
        ".doc.tlu.tolu-save-Live12",     // a save in progress beside this one
    };
    for (const std::string& name : alike) make(name, "keep", 0644);
    fs::remove(".doc.tlu.tolu-save-Folder");
    fs::create_directory(".doc.tlu.tolu-save-Folder");
    fs::remove(".doc.tlu.tolu-save-Link12");
    fs::create_symlink("doc.tlu.tolu-save-Ab3dE9", ".doc.tlu.tolu-save-Link12");
    int live = ::open(".doc.tlu.tolu-save-Live12", O_RDONLY);
    ASSERT_EQ(::flock(live, LOCK_EX), 0);

    // a save that fails removes nothing
    FailingOps failing;
    failing.fail = Step::rename;
    EXPECT_EQ(tolu::io::save_file("doc.tlu", "new", 3, failing), SaveResult::cannot_write);
    EXPECT_TRUE(fs::exists(leftover));

    ASSERT_EQ(tolu::io::save_file("doc.tlu", "new", 3), SaveResult::ok);
    ::close(live);
    EXPECT_EQ(contents("doc.tlu"), "new");
    std::vector<std::string> want = alike;
    want.push_back("doc.tlu");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(folder("."), want);
}

// No write permission at all is refused for every user: root passes every
// access check, and still the file stays as it is.
TEST(SafeSave, AFileWithoutAWriteBitIsRefusedForEveryUser) {
    tolu::test::InTempDir dir;
    make("doc.tlu", "old", 0444);
    fs::create_symlink("doc.tlu", "link.tlu");
    for (const char* name : {"doc.tlu", "link.tlu"}) {
        EXPECT_EQ(tolu::io::save_file(name, "new", 3), SaveResult::cannot_create) << name;
        EXPECT_EQ(contents("doc.tlu"), "old");
    }
    EXPECT_EQ(folder("."), (std::vector<std::string>{"doc.tlu", "link.tlu"}));
}

namespace {

// A folder that takes no new file (the document's), while files elsewhere
// (the state folder) can be made; and the writing in place failing at a
// chosen step.
struct ShutFolderOps : FileOps {
    fs::path shut;
    int refusal = EACCES; // why the folder takes no new file
    int fail_write = 0;   // the in-place write (1) fails, after half its bytes
    int fail_open = 0;    // the nth open of the document for writing fails
    int writes = 0, opens = 0;
    int create(const std::string& path, unsigned mode) override {
        if (fs::path(path).parent_path() == shut) {
            errno = refusal;
            return -1;
        }
        return FileOps::create(path, mode);
    }
    int open_existing(const std::string& path) override {
        if (++opens == fail_open) {
            errno = EIO;
            return -1;
        }
        return FileOps::open_existing(path);
    }
    bool write(int fd, const char* data, std::size_t n) override {
        struct stat st;
        bool document = ::fstat(fd, &st) == 0 && st.st_ino == ino;
        if (document && ++writes == fail_write) {
            FileOps::write(fd, data, n / 2);
            return false;
        }
        return FileOps::write(fd, data, n);
    }
    ino_t ino = 0; // the document's
};

} // namespace

// Written in place: the old text is kept in the state folder until the new
// one is complete; a write that fails puts it back; when even that fails,
// the copy stays and standard error names it.
TEST(SafeSave, InPlaceTheOldTextIsKeptUntilTheNewIsWhole) {
    struct Case {
        const char* what;
        int fail_write, fail_open;
        SaveResult result;
        const char* after; // the document
        bool copy_left;    // the old text left in the state folder
    };
    const std::string old_text(3000, 'o');
    const std::string new_text(5000, 'n');
    const Case cases[] = {
        {"written", 0, 0, SaveResult::ok, "new", false},
        {"the write fails: put back", 1, 0, SaveResult::cannot_write, "old", false},
        {"cannot be opened for writing", 0, 1, SaveResult::cannot_create, "old", false},
        {"the write fails, and so does putting back", 1, 2, SaveResult::cannot_write, "mixed",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolu::test::InTempDir dir;
        fs::create_directories("state");
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        fs::create_directory("shut");
        { std::ofstream("shut/doc.tlu", std::ios::binary) << old_text; }
        ShutFolderOps ops;
        ops.shut = "shut";
        ops.ino = status_of("shut/doc.tlu").st_ino;
        ops.fail_write = c.fail_write;
        ops.fail_open = c.fail_open;
        testing::internal::CaptureStderr();
        SaveResult got = tolu::io::save_file("shut/doc.tlu", new_text.data(), new_text.size(), ops);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.result);
        std::string now = contents("shut/doc.tlu");
        if (std::string(c.after) == "new") {
            EXPECT_EQ(now, new_text);
        } else if (std::string(c.after) == "old") {
            EXPECT_EQ(now, old_text);
        }
        EXPECT_EQ(folder("shut"), std::vector<std::string>{"doc.tlu"});
        std::vector<std::string> kept = folder("state/tolu");
        if (c.copy_left) {
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_TRUE(
                std::regex_match(kept[0], std::regex(R"(doc\.tlu\.tolu-old-[A-Za-z0-9]{6})")))
                << kept[0];
            EXPECT_EQ(contents("state/tolu/" + kept[0]), old_text);
            EXPECT_NE(err.find("state/tolu/" + kept[0]), std::string::npos) << err;
        } else {
            EXPECT_TRUE(kept.empty());
            EXPECT_EQ(err, "");
        }
        ::unsetenv("XDG_STATE_HOME");
    }
}

namespace {

// The document's folder shut, and the places of the old text refusing new
// files (EACCES) or full (every write to a file made there fails, ENOSPC).
struct PlacesOps : ShutFolderOps {
    std::vector<fs::path> refused, full;
    std::vector<int> full_fds;
    std::vector<std::string> created; // where the old text was put, in order
    int create(const std::string& path, unsigned mode) override {
        fs::path at = fs::path(path).parent_path();
        if (std::find(refused.begin(), refused.end(), at) != refused.end()) {
            errno = EACCES;
            return -1;
        }
        int fd = ShutFolderOps::create(path, mode);
        if (fd >= 0 && at != shut) created.push_back(path);
        if (fd >= 0 && std::find(full.begin(), full.end(), at) != full.end())
            full_fds.push_back(fd);
        return fd;
    }
    bool write(int fd, const char* data, std::size_t n) override {
        if (std::find(full_fds.begin(), full_fds.end(), fd) != full_fds.end()) {
            errno = ENOSPC;
            return false;
        }
        return ShutFolderOps::write(fd, data, n);
    }
    bool close(int fd) override {
        full_fds.erase(std::remove(full_fds.begin(), full_fds.end(), fd), full_fds.end());
        return ShutFolderOps::close(fd);
    }
};

} // namespace

// The old text of a save in place goes where a rescue goes when the state
// folder does not take it: the temporary folder, then /tmp; only when none
// takes it is the save refused, the document untouched.
TEST(SafeSave, InPlaceTheOldTextFindsAPlace) {
    struct Case {
        const char* what;
        bool state_refuses, state_full, tmp_refuses;
        SaveResult result;
        const char* copy_in; // where the old text went: "state", "tmp" or "" (nowhere)
    };
    const Case cases[] = {
        {"the state folder takes it", false, false, false, SaveResult::ok, "state"},
        {"the state folder refuses it", true, false, false, SaveResult::ok, "tmp"},
        {"the state folder is full", false, true, false, SaveResult::ok, "tmp"},
        {"no place takes it", true, false, true, SaveResult::cannot_create, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolu::test::InTempDir dir;
        fs::create_directories("state/tolu");
        fs::create_directory("tmp");
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        ::setenv("TMPDIR", (dir.path() / "tmp").c_str(), 1);
        fs::create_directory("shut");
        { std::ofstream("shut/doc.tlu", std::ios::binary) << "old"; }
        PlacesOps ops;
        ops.shut = "shut";
        ops.ino = status_of("shut/doc.tlu").st_ino;
        fs::path state = dir.path() / "state" / "tolu", tmp = dir.path() / "tmp";
        if (c.state_refuses) ops.refused.push_back(state);
        if (c.state_full) ops.full.push_back(state);
        // (this test writes nothing in /tmp: the last place refuses too)
        ops.refused.push_back("/tmp");
        if (c.tmp_refuses) ops.refused.push_back(tmp);
        SaveResult got = tolu::io::save_file("shut/doc.tlu", "new", 3, ops);
        ::unsetenv("XDG_STATE_HOME");
        ::unsetenv("TMPDIR");
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(contents("shut/doc.tlu"), got == SaveResult::ok ? "new" : "old");
        std::string where = c.copy_in;
        fs::path want = where == "state" ? state : tmp;
        if (where.empty()) {
            EXPECT_TRUE(ops.created.empty()) << ops.created[0];
        } else {
            ASSERT_FALSE(ops.created.empty());
            EXPECT_EQ(fs::path(ops.created.back()).parent_path(), want) << ops.created.back();
        }
        EXPECT_TRUE(folder(state).empty()); // removed once the new text is whole
        EXPECT_TRUE(folder(tmp).empty());
    }
}

// A save in place killed (SIGKILL) while it writes the document leaves the
// old text in the state folder; the next start on that document finds it.
TEST(SafeSave, InPlaceKilledTheOldTextIsFoundAgain) {
    tolu::test::InTempDir dir;
    fs::create_directories("state");
    ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    fs::create_directory("shut");
    { std::ofstream("shut/doc.tlu", std::ios::binary) << std::string(3000, 'o'); }
    struct KilledInPlace : ShutFolderOps {
        bool write(int fd, const char* data, std::size_t n) override {
            struct stat st;
            if (::fstat(fd, &st) == 0 && st.st_ino == ino) {
                FileOps::write(fd, data, n / 2);
                ::raise(SIGKILL);
            }
            return FileOps::write(fd, data, n);
        }
    };
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KilledInPlace ops;
        ops.shut = "shut";
        ops.ino = status_of("shut/doc.tlu").st_ino;
        std::string text(5000, 'n');
        tolu::io::save_file("shut/doc.tlu", text.data(), text.size(), ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::vector<std::string> kept = folder("state/tolu");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(contents("state/tolu/" + kept[0]), std::string(3000, 'o'));
    std::vector<tolu::host::KeptFile> found = tolu::host::kept_for("shut/doc.tlu");
    ::unsetenv("XDG_STATE_HOME");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].old_text);
    EXPECT_EQ(fs::path(found[0].path), fs::absolute("state/tolu/" + kept[0]));
}

// A folder that refuses a new file, for want of the right or of room, or
// that has no room for the new text beside the old: the file is written in
// place; any other failure to make the temporary leaves it as it was.
TEST(SafeSave, AFolderWithoutRoomOrRightIsWrittenInPlace) {
    struct Case {
        const char* what;
        int refusal;     // of the new file
        int full_writes; // else the temporary's writes fail with ENOSPC
        SaveResult result;
    };
    const Case cases[] = {
        {"no right to add a file (EACCES)", EACCES, 0, SaveResult::ok},
        {"no right to add a file (EPERM)", EPERM, 0, SaveResult::ok},
        {"no room for another file (ENOSPC)", ENOSPC, 0, SaveResult::ok},
        {"over the quota (EDQUOT)", EDQUOT, 0, SaveResult::ok},
        {"no room for the new text beside the old", 0, ENOSPC, SaveResult::ok},
        {"over the quota with the new text", 0, EDQUOT, SaveResult::ok},
        {"a folder that is gone (ENOENT)", ENOENT, 0, SaveResult::cannot_create},
        {"too many open files (EMFILE)", EMFILE, 0, SaveResult::cannot_create},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tolu::test::InTempDir dir;
        fs::create_directories("state");
        ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
        fs::create_directory("doc");
        make("doc/doc.tlu", "old text", 0644);
        struct Ops : ShutFolderOps {
            int full = 0;
            bool write(int fd, const char* data, std::size_t n) override {
                struct stat st;
                std::error_code ec;
                fs::path file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
                if (full && ::fstat(fd, &st) == 0 && st.st_ino != ino &&
                    file.parent_path().filename() == "doc") { // the temporary
                    errno = full;
                    return false;
                }
                return ShutFolderOps::write(fd, data, n);
            }
        } ops;
        ops.shut = c.refusal ? "doc" : "nowhere";
        ops.refusal = c.refusal;
        ops.full = c.full_writes;
        ops.ino = status_of("doc/doc.tlu").st_ino;
        EXPECT_EQ(tolu::io::save_file("doc/doc.tlu", "new", 3, ops), c.result);
        EXPECT_EQ(contents("doc/doc.tlu"), c.result == SaveResult::ok ? "new" : "old text");
        if (c.result == SaveResult::ok) {
            EXPECT_EQ(status_of("doc/doc.tlu").st_ino, ops.ino);
        }
        EXPECT_EQ(folder("doc"), std::vector<std::string>{"doc.tlu"});
        EXPECT_TRUE(!fs::exists("state/tolu") || folder("state/tolu").empty());
        ::unsetenv("XDG_STATE_HOME");
    }
}

// A file system that is full: the old file's room takes the new text.
TEST(SafeSave, AFullFileSystemIsWrittenInPlace) {
    tolu::test::InTempDir dir;
    fs::create_directories("state");
    fs::create_directory("full");
    if (!tolu::test::running_as_root() || ::mount("tmpfs", "full", "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    const std::string old_text(8192, 'o'), new_text(8000, 'n');
    make("full/doc.tlu", old_text, 0644);
    {
        std::ofstream fill("full/filler", std::ios::binary);
        std::string block(1024, 'x');
        while (fill.write(block.data(), block.size()) && fill.flush()) {
        }
    }
    SaveResult got = tolu::io::save_file("full/doc.tlu", new_text.data(), new_text.size());
    std::string now = contents("full/doc.tlu");
    std::vector<std::string> names = folder("full");
    ::umount2("full", MNT_DETACH);
    ::unsetenv("XDG_STATE_HOME");
    EXPECT_EQ(got, SaveResult::ok);
    EXPECT_EQ(now, new_text);
    EXPECT_EQ(names, (std::vector<std::string>{"doc.tlu", "filler"}));
}

// Names as long as a folder takes: the temporary's name is shortened to
// fit, and what a killed save of such a name left is still cleared away.
TEST(SafeSave, LongNames) {
    tolu::test::InTempDir dir;
    const std::string longest(251, 'l'); // with ".tlu": 255, the limit of a name
    const std::string target = std::string(240, 't') + ".tlu";
    make(longest + ".tlu", "old", 0644);
    make(target, "old", 0644);
    fs::create_symlink(target, "link.tlu");
    EXPECT_EQ(tolu::io::save_file(longest + ".tlu", "new", 3), SaveResult::ok);
    EXPECT_EQ(contents(longest + ".tlu"), "new");
    EXPECT_EQ(tolu::io::save_file("link.tlu", "new", 3), SaveResult::ok);
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(folder(".").size(), 3u);

    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        KilledOps ops;
        tolu::io::save_file(longest + ".tlu", "newer", 5, ops);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(folder(".").size(), 4u); // the leftover
    EXPECT_EQ(tolu::io::save_file(longest + ".tlu", "newest", 6), SaveResult::ok);
    EXPECT_EQ(contents(longest + ".tlu"), "newest");
    EXPECT_EQ(folder(".").size(), 3u);
}

namespace {

// Another save of the same file runs at the moment this one is at a step:
// its clean-up looks at this one's temporary then.
struct RacedOps : FileOps {
    enum class At { created, closed } at = At::created;
    bool raced = false;
    SaveResult other = SaveResult::cannot_write;
    void race() {
        if (raced) return;
        raced = true;
        other = tolu::io::save_file("doc.tlu", "other", 5);
    }
    int create(const std::string& path, unsigned mode) override {
        int fd = FileOps::create(path, mode);
        if (at == At::created) race();
        return fd;
    }
    bool rename(const std::string& from, const std::string& to) override {
        if (at == At::closed) race();
        return FileOps::rename(from, to);
    }
};

} // namespace

// Two saves of one name at once: neither takes the other's temporary for
// what a killed save left, whatever step it is at.
TEST(SafeSave, TwoSavesAtOnce) {
    for (RacedOps::At at : {RacedOps::At::created, RacedOps::At::closed}) {
        tolu::test::InTempDir dir;
        make("doc.tlu", "old", 0644);
        RacedOps ops;
        ops.at = at;
        EXPECT_EQ(tolu::io::save_file("doc.tlu", "mine", 4, ops), SaveResult::ok);
        EXPECT_EQ(ops.other, SaveResult::ok);
        EXPECT_EQ(contents("doc.tlu"), "mine");
        EXPECT_EQ(folder("."), std::vector<std::string>{"doc.tlu"});
    }
}

namespace {

volatile int bottomless = 1;

// Calls itself until the stack is gone.
[[gnu::noinline]] int deeper(int n) {
    volatile char pad[4096];
    pad[0] = static_cast<char>(n);
    return bottomless ? deeper(n + 1) + pad[0] : 0;
}

} // namespace

// A crash that is a stack overflow keeps the text too: its handler runs on
// a stack of its own.
TEST(SafeSave, AStackOverflowKeepsTheText) {
    tolu::test::InTempDir dir;
    std::fflush(nullptr);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::setenv("TMPDIR", fs::current_path().c_str(), 1); // the editor's folder in this one
        tolu::test::Editor ed;
        ed.run("hello");
        deeper(0);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<std::string> kept;
    for (const auto& e : fs::recursive_directory_iterator("."))
        if (e.path().filename() == "Noname.tlu.save") kept.push_back(contents(e.path().string()));
    EXPECT_EQ(kept, std::vector<std::string>{"hello"});
}
