// SPDX-License-Identifier: GPL-3.0-or-later
// The installed program's data folder, found beside its bin folder.
#include "io/datadir.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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
    // The folder exists and holds a file, but not the .fnt one, so the folder alone must not count
    // as a find.
    touch(root / "share/tolu/qzxmal1.ref");
    EXPECT_EQ(tolu::io::installed_datadir(root / "bin/tolu", "share/tolu"), "");
}

TEST_F(DataDir, BuildTreeProgramFindsNothing) {
    // A program in the build folder itself: its parent holds no share/tolu.
    touch(root / "build/qzxmal1.fnt");
    EXPECT_EQ(tolu::io::installed_datadir(root / "build/tolu", "share/tolu"), "");
    // An empty program path must also give the empty string.
    EXPECT_EQ(tolu::io::installed_datadir(fs::path(), "share/tolu"), "");
}

TEST_F(DataDir, FontFileMustBeAFile) {
    fs::create_directories(root / "share/tolu/qzxmal1.fnt");
    EXPECT_EQ(tolu::io::installed_datadir(root / "bin/tolu", "share/tolu"), "");
}

// A data file is looked for in the current folder first, then in the
// installed data folder (none: not looked for there), and taken from the
// first place that holds it: a regular file, or what the caller's test
// takes.
TEST(FindData, TheCurrentFolderThenTheInstalledOne) {
    tolu::e2e::InTempDir here;
    tolu::e2e::TempDir installed;
    const std::string there = installed.path().string();
    for (const char* name : {"both", "folder"}) installed.write(name, "x");
    here.write("both", "x");
    installed.write("installed", "x");
    fs::create_directory("folder");
    struct Case {
        std::string name, installed;
        std::string found;              // by the test for a regular file
        std::vector<std::string> asked; // of a test that finds nothing
    };
    const Case cases[] = {
        {"both", there, "both", {"both", there + "/both"}},
        {"installed", there, there + "/installed", {"installed", there + "/installed"}},
        {"folder", there, there + "/folder", {"folder", there + "/folder"}},
        {"nowhere", there, "", {"nowhere", there + "/nowhere"}},
        {"installed", "", "", {"installed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " with " + (c.installed.empty() ? "none" : "the installed folder"));
        EXPECT_EQ(tolu::io::find_data(c.name, c.installed), c.found);
        std::vector<std::string> asked;
        EXPECT_EQ(tolu::io::find_data(c.name, c.installed,
                                      [&](const std::string& path) {
                                          asked.push_back(path);
                                          return false;
                                      }),
                  "");
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(SelfExe, IsThisTestProgram) {
    fs::path exe = tolu::io::self_exe();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(exe.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(exe));
}

} // namespace
