// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program's data folder, found beside its bin folder.
#include "io/datadir.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class DataDir : public testing::Test {
  protected:
    void SetUp() override { fs::create_directories(root / "bin"); }
    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "x";
    }
    tolu::e2e::TempDir dir;
    const fs::path root = dir.path();
};

TEST_F(DataDir, FoundWhenTheFontFileIsThere) {
    touch(root / "share/tolu/qzxmal1.fnt");
    EXPECT_EQ(tolu::io::installed_datadir(root / "bin/tolu", "share/tolu"),
              (root / "share/tolu").string());
}

TEST_F(DataDir, NotFoundWithoutTheFontFile) {
    fs::create_directories(root / "share/tolu");
    touch(root / "share/tolu/qzxmal1.ref");
    EXPECT_EQ(tolu::io::installed_datadir(root / "bin/tolu", "share/tolu"), "");
}

TEST_F(DataDir, BuildTreeProgramFindsNothing) {
    // A program in the build folder itself: its parent holds no share/tolu.
    touch(root / "build/qzxmal1.fnt");
    EXPECT_EQ(tolu::io::installed_datadir(root / "build/tolu", "share/tolu"), "");
    EXPECT_EQ(tolu::io::installed_datadir(fs::path(), "share/tolu"), "");
}

TEST_F(DataDir, FontFileMustBeAFile) {
    fs::create_directories(root / "share/tolu/qzxmal1.fnt");
    EXPECT_EQ(tolu::io::installed_datadir(root / "bin/tolu", "share/tolu"), "");
}

TEST(SelfExe, IsThisTestProgram) {
    fs::path exe = tolu::io::self_exe();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(exe));
}

} // namespace
