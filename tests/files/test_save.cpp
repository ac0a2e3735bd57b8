// Saving never destroys the previous file: each step of the save failing in
// turn leaves the old file whole, no partial file, and the document unsaved.
#include "harness.h"

#include "buffer/buffer.h"
#include "files/filec.h"
#include "platform/files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace fs = std::filesystem;
using tolu::host::FileOps;
using tolu::host::SaveResult;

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
        EXPECT_EQ(tolu::host::save_file("doc.tlu", text.data(), text.size(), ops), c.result);
        EXPECT_EQ(contents("doc.tlu"), "old text");
        EXPECT_EQ(folder(dir.path()), std::vector<std::string>{"doc.tlu"});
    }
}

TEST(SafeSave, ReplacesTheFileAndKeepsItsPermissions) {
    tolu::test::InTempDir dir;
    { std::ofstream("doc.tlu", std::ios::binary) << "old text, longer than the new"; }
    fs::permissions("doc.tlu",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const char text[] = "a\rb";
    ASSERT_EQ(tolu::host::save_file("doc.tlu", text, 3), SaveResult::ok);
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
        tolu::host::use_file_ops(&ops);
        testing::internal::CaptureStdout();
        ed.run("new<F2>x"); // x dismisses the error box
        std::string out = testing::internal::GetCapturedStdout();
        tolu::host::use_file_ops(nullptr);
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
