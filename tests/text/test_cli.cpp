// The tolu-text program: files and standard streams, exit status, messages,
// and no output file unless the whole input was accepted.
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace tolu::text {
namespace {

namespace fs = std::filesystem;

class Cli : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tolu-text-" + std::to_string(std::random_device{}()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }

    // Runs tolu-text in the folder; returns its exit status, stderr in err().
    int run(const std::string& arguments) {
        std::string command =
            "cd '" + dir_.string() + "' && '" TOLU_TEXT_TOOL "' " + arguments + " 2>stderr.txt";
        int status = std::system(command.c_str());
        err_ = read("stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& err() const { return err_; }

  private:
    fs::path dir_;
    std::string err_;
};

TEST_F(Cli, EncodesAndDecodesFiles) {
    write("in.txt", "കേരളം Kerala\n");
    ASSERT_EQ(run("encode in.txt out.tlu"), 0) << err();
    EXPECT_EQ(read("out.tlu"), "DkrxA \002Kerala\r");
    ASSERT_EQ(run("decode out.tlu back.txt"), 0) << err();
    EXPECT_EQ(read("back.txt"), "കേരളം Kerala\n");
    EXPECT_EQ(err(), "");
}

TEST_F(Cli, UsesStandardStreamsByDefaultAndForDash) {
    write("in.txt", "ക്ര");
    ASSERT_EQ(run("encode < in.txt > a.tlu"), 0) << err();
    EXPECT_EQ(read("a.tlu"), "^k");
    ASSERT_EQ(run("encode - - < in.txt > b.tlu"), 0) << err();
    EXPECT_EQ(read("b.tlu"), "^k");
    ASSERT_EQ(run("decode < a.tlu > c.txt"), 0) << err();
    EXPECT_EQ(read("c.txt"), "ക്ര");
    ASSERT_EQ(run("decode - c2.txt < a.tlu"), 0) << err();
    EXPECT_EQ(read("c2.txt"), "ക്ര");
}

TEST_F(Cli, RefusalNamesTheLineAndColumnAndWritesNothing) {
    write("in.txt", "ശരി\nകൊള്ളാം ഌ\n");
    write("old.tlu", "old");
    EXPECT_EQ(run("encode in.txt new.tlu"), 1);
    EXPECT_EQ(err(), "tolu-text: in.txt:2:9: U+0D0C MALAYALAM LETTER VOCALIC L cannot be written "
                     "with this font\n");
    EXPECT_FALSE(exists("new.tlu"));
    EXPECT_EQ(run("encode in.txt old.tlu"), 1);
    EXPECT_EQ(read("old.tlu"), "old");
    EXPECT_EQ(run("encode < in.txt > piped.tlu"), 1);
    EXPECT_EQ(err().rfind("tolu-text: <stdin>:2:9: ", 0), 0u) << err();
    EXPECT_EQ(read("piped.tlu"), "");
}

TEST_F(Cli, ReplaceCountsTheReplacements) {
    write("in.txt", "ഌ\u0D60x");
    ASSERT_EQ(run("encode --replace in.txt out.tlu"), 0) << err();
    EXPECT_EQ(read("out.tlu"), "??\002x");
    EXPECT_NE(err().find("tolu-text: in.txt:1:2: U+0D60"), std::string::npos) << err();
    EXPECT_NE(err().find("tolu-text: in.txt: 2 characters replaced by '?'\n"), std::string::npos)
        << err();
}

TEST_F(Cli, DecodeWarnsAboutBytesThatAreNotTextAndSucceeds) {
    write("in.tlu", std::string("kl\x7f\n", 4));
    ASSERT_EQ(run("decode in.tlu out.txt"), 0);
    EXPECT_EQ(read("out.txt"), "കാ\uFFFD\uFFFD");
    EXPECT_EQ(err(), "tolu-text: in.tlu: byte 0x7F at offset 2 is not text\n"
                     "tolu-text: in.tlu: byte 0x0A at offset 3 is not text\n");
}

TEST_F(Cli, UsageAndFileErrors) {
    EXPECT_EQ(run(""), 2);
    EXPECT_NE(err().find("usage: tolu-text decode"), std::string::npos);
    EXPECT_EQ(run("translate a b"), 2);
    EXPECT_EQ(run("decode --replace a b"), 2);
    EXPECT_EQ(run("encode --frobnicate"), 2);
    EXPECT_EQ(run("encode a b c"), 2);
    EXPECT_EQ(run("encode --font"), 2);

    EXPECT_EQ(run("decode missing.tlu out.txt"), 1);
    EXPECT_EQ(err().rfind("tolu-text: missing.tlu: cannot open", 0), 0u) << err();
    write("in.txt", "ക");
    EXPECT_EQ(run("encode in.txt no/such/folder/out.tlu"), 1);
    EXPECT_NE(err().find("cannot write"), std::string::npos) << err();
    write("bad-font.txt", "glyph nonsense\n");
    EXPECT_EQ(run("encode --font bad-font.txt in.txt out.tlu"), 1);
    EXPECT_EQ(err().rfind("tolu-text: bad-font.txt:1: ", 0), 0u) << err();
    EXPECT_FALSE(exists("out.tlu"));
}

} // namespace
} // namespace tolu::text
