// SPDX-License-Identifier: GPL-3.0-or-later
// The safe writes reach the disk: every file is flushed to it (fsync) after
// its last write and before it is put in place or counted as written. The
// other tests replace the flush to make it fail; here the real calls are
// seen. This program is linked with the system's write, fsync, fdatasync and
// rename wrapped (ld --wrap), so that every call the code under test makes
// is recorded before it is made.
#include "io/files.h"
#include "io/output.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using File = std::pair<dev_t, ino_t>;

// Per file: written since its last flush to the disk; flushed at least once.
struct Record {
    bool dirty = false;
    bool flushed = false;
};
std::map<File, Record> files;
std::vector<std::string> unflushed_renames; // renames of a file not on the disk whole

bool file_of(int fd, File& f) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    f = {st.st_dev, st.st_ino};
    return true;
}

void flushed(int fd) {
    if (File f; file_of(fd, f)) files[f] = {false, true};
}

} // namespace

extern "C" {
ssize_t __real_write(int fd, const void* data, size_t n);
int __real_fsync(int fd);
int __real_fdatasync(int fd);
int __real_rename(const char* from, const char* to);

ssize_t __wrap_write(int fd, const void* data, size_t n) {
    if (File f; file_of(fd, f)) files[f].dirty = true;
    return __real_write(fd, data, n);
}
int __wrap_fsync(int fd) {
    int r = __real_fsync(fd);
    if (r == 0) flushed(fd);
    return r;
}
int __wrap_fdatasync(int fd) {
    int r = __real_fdatasync(fd);
    if (r == 0) flushed(fd);
    return r;
}
int __wrap_rename(const char* from, const char* to) {
    struct stat st;
    if (::lstat(from, &st) == 0 && S_ISREG(st.st_mode)) {
        const Record& r = files[{st.st_dev, st.st_ino}];
        if (r.dirty || !r.flushed) unflushed_renames.push_back(std::string(from) + " -> " + to);
    }
    return __real_rename(from, to);
}
}

namespace {

std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The files under dir whose last write did not reach the disk.
std::vector<std::string> not_on_the_disk(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        auto it = files.find({st.st_dev, st.st_ino});
        if (it != files.end() && it->second.dirty) out.push_back(e.path().string());
    }
    return out;
}

// A temporary folder with the state folder in it.
class Folder {
  public:
    Folder() {
        fs::create_directories(path_ / "state");
        ::setenv("XDG_STATE_HOME", (path_ / "state").c_str(), 1);
        files.clear();
        unflushed_renames.clear();
    }
    ~Folder() {
        ::unsetenv("XDG_STATE_HOME");
        std::error_code ec;
        fs::permissions(path_ / "shut", fs::perms::owner_all, fs::perm_options::add, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    tolu::e2e::TempDir dir_;
    const fs::path path_ = dir_.path();
};

// A folder that takes no new file (the document's): it is written in place.
struct ShutFolder : tolu::io::FileOps {
    fs::path shut;
    int create(const std::string& path, unsigned mode) override {
        if (fs::path(path).parent_path() == shut) {
            errno = EACCES;
            return -1;
        }
        return FileOps::create(path, mode);
    }
};

TEST(OnTheDisk, ASaveIsFlushedBeforeItTakesThePlaceOfTheOldFile) {
    Folder dir;
    const std::string doc = (dir.path() / "doc.tlu").string();
    { std::ofstream(doc) << "old"; }
    ASSERT_EQ(tolu::io::save_file(doc, "new", 3), tolu::io::SaveResult::ok);
    EXPECT_EQ(contents(doc), "new");
    EXPECT_EQ(unflushed_renames, std::vector<std::string>{});
    EXPECT_EQ(not_on_the_disk(dir.path()), std::vector<std::string>{});
}

TEST(OnTheDisk, InPlaceTheOldTextAndTheNewAreFlushed) {
    Folder dir;
    fs::create_directory(dir.path() / "shut");
    const std::string doc = (dir.path() / "shut/doc.tlu").string();
    { std::ofstream(doc) << "old"; }
    ShutFolder ops;
    ops.shut = dir.path() / "shut";
    ASSERT_EQ(tolu::io::save_file(doc, "new", 3, ops), tolu::io::SaveResult::ok);
    EXPECT_EQ(contents(doc), "new");
    File f;
    struct stat st;
    ASSERT_EQ(::stat(doc.c_str(), &st), 0);
    f = {st.st_dev, st.st_ino};
    EXPECT_TRUE(files[f].flushed);
    EXPECT_EQ(not_on_the_disk(dir.path()), std::vector<std::string>{});
}

TEST(OnTheDisk, AnotherProgramsTextIsFlushedBeforeTheSave) {
    Folder dir;
    const std::string doc = (dir.path() / "doc.tlu").string();
    { std::ofstream(doc) << "theirs"; }
    std::string kept;
    tolu::io::FileOps ops;
    ASSERT_EQ(tolu::io::save_document(doc, "new", 3, {true, "old"}, kept, ops),
              tolu::io::SaveResult::ok);
    EXPECT_EQ(contents(kept), "theirs");
    EXPECT_EQ(unflushed_renames, std::vector<std::string>{});
    EXPECT_EQ(not_on_the_disk(dir.path()), std::vector<std::string>{});
}

TEST(OnTheDisk, AToolsOutputsAreFlushedBeforeTheyArePutInPlace) {
    Folder dir;
    const std::string a = (dir.path() / "a.pdf").string(), b = (dir.path() / "b.png").string();
    { std::ofstream(a) << "old"; }
    tolu::io::write_files({{a, "first"}, {b, "second"}});
    EXPECT_EQ(contents(a), "first");
    EXPECT_EQ(unflushed_renames, std::vector<std::string>{});
    EXPECT_EQ(not_on_the_disk(dir.path()), std::vector<std::string>{});
}

} // namespace
