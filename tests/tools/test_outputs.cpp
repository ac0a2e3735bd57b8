// What the tools share: output files written completely or not at all, never
// over what they may not replace; devices, pipes and standard output written
// directly; the same for every tool.
#include "as_user.h"
#include "temp_dir.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tolu::tool {
namespace {

namespace fs = std::filesystem;
using e2e::TempDir;

std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A device node of our own where the test may make one (as root, so that the
// system's /dev/null is never at stake), else the system's.
std::string device(const TempDir& dir, const char* name, int minor) {
    std::string node = (dir / name).string();
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return node;
    return std::string("/dev/") + name;
}

std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

TEST(ToolFiles, WriteReplacesWholeAndKeepsTheMode) {
    TempDir dir;
    const std::string out = (dir / "out.txt").string();
    write_file(out, "first");
    EXPECT_EQ(dir.read("out.txt"), "first");
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(out) & 07777, 0666 & ~mask);
    ::chmod(out.c_str(), 0640);
    write_file(out, "second");
    EXPECT_EQ(dir.read("out.txt"), "second");
    EXPECT_EQ(mode_of(out) & 07777, 0640u);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(ToolFiles, TemporaryNamesNeverReplaceAFile) {
    TempDir dir;
    dir.write("out.txt.tmp", "keep");
    dir.write("out.txt.tmpXXXXXX", "keep too");
    write_file((dir / "out.txt").string(), "new");
    EXPECT_EQ(dir.read("out.txt"), "new");
    EXPECT_EQ(dir.read("out.txt.tmp"), "keep");
    EXPECT_EQ(dir.read("out.txt.tmpXXXXXX"), "keep too");
    EXPECT_EQ(names(dir.path()).size(), 3u);
}

TEST(ToolFiles, AllOrNothing) {
    TempDir dir;
    dir.write("a", "old a");
    std::string err = error_of([&] {
        write_files({{(dir / "a").string(), "new a"}, {(dir / "no/b").string(), "new b"}});
    });
    EXPECT_EQ(err, (dir / "no/b").string() + ": cannot write: No such file or directory");
    EXPECT_EQ(dir.read("a"), "old a");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a"});

    // An output not closed and committed leaves nothing.
    {
        Output half((dir / "half").string());
        half.write("part");
    }
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a"});
    fs::create_directory(dir / "folder");
    EXPECT_EQ(error_of([&] { write_file((dir / "folder").string(), "x"); }),
              (dir / "folder").string() + ": cannot write: Is a directory");
}

TEST(ToolFiles, LinksAreFollowed) {
    TempDir dir;
    fs::create_directory(dir / "real");
    dir.write("real/target", "old");
    fs::create_symlink("real/target", dir / "link");
    fs::create_symlink("real/new", dir / "dangling");
    write_file((dir / "link").string(), "through the link");
    write_file((dir / "dangling").string(), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(dir.read("real/target"), "through the link");
    EXPECT_EQ(dir.read("real/new"), "made");
    EXPECT_EQ(names(dir / "real"), (std::vector<std::string>{"new", "target"}));
}

TEST(ToolFiles, AFileThatMayNotBeWrittenIsNotReplaced) {
    TempDir dir;
    test::give_to_ordinary_user(dir.path());
    const fs::path out = dir / "read-only";
    int status = test::as_ordinary_user([&] {
        write_file(out.string(), "old");
        ::chmod(out.c_str(), 0444);
        std::string err = error_of([&] { write_file(out.string(), "new"); });
        return err == out.string() + ": cannot write: Permission denied" ? 0 : 1;
    });
    if (status == test::cannot_drop_root) GTEST_SKIP() << "cannot run as an ordinary user";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(dir.read("read-only"), "old");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"read-only"});
}

TEST(ToolFiles, DevicesAndPipesAreWrittenDirectly) {
    TempDir dir;
    const std::string null = device(dir, "null", 3), full = device(dir, "full", 7);
    write_file(null, "nothing");
    EXPECT_TRUE(S_ISCHR(mode_of(null)));
    EXPECT_EQ(error_of([&] { write_file(full, "x"); }),
              full + ": cannot write: No space left on device");
    EXPECT_TRUE(S_ISCHR(mode_of(full)));
    EXPECT_TRUE(writes_directly(null));
    EXPECT_TRUE(writes_directly("/dev/stdout"));
    EXPECT_TRUE(writes_directly("-"));
    EXPECT_FALSE(writes_directly((dir / "new").string()));

    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = read_file(fifo); });
    write_file(fifo, "through the pipe");
    reader.join();
    EXPECT_EQ(got, "through the pipe");
    EXPECT_EQ(names(dir.path()).size(), 3u);
}

TEST(ToolFiles, ReadingNamesTheFile) {
    TempDir dir;
    EXPECT_EQ(error_of([&] { read_file((dir / "none").string()); }),
              (dir / "none").string() + ": cannot open: No such file or directory");
    EXPECT_EQ(error_of([&] { read_file(dir.path().string()); }),
              dir.path().string() + ": cannot read: Is a directory");
    EXPECT_EQ(Error("f.txt", 3, "bad").what(), std::string("f.txt:3: bad"));
    EXPECT_EQ(Error("f.txt", 0, "bad").what(), std::string("f.txt: bad"));
}

// Every tool, every kind of output: OUT stands for the output in each command.
struct Command {
    const char* tool;
    std::string args;
};

std::vector<Command> commands(const TempDir& dir) {
    dir.write("in.txt", "hello\n");
    dir.write("in.tlu", "\002hello\r");
    dir.write("in.prn", std::string("\x1BK\x01\x00\x80", 5));
    return {
        {TOLU_TEXT_TOOL, "encode in.txt OUT"},
        {TOLU_TEXT_TOOL, "decode in.tlu OUT"},
        {TOLU_FONT_TOOL, "compile " TOLU_FONT_SOURCE " OUT ref"},
        {TOLU_FONT_TOOL, "specimen " TOLU_FONT_SOURCE " OUT"},
        {TOLU_ESCP_TOOL, "--png OUT in.prn"},
        {TOLU_ESCP_TOOL, "--pdf OUT in.prn"},
    };
}

int run(const TempDir& dir, const Command& c, const std::string& out,
        const std::string& tail = "") {
    std::string args = c.args;
    args.replace(args.find("OUT"), 3, out);
    std::string line = "cd \"" + dir.path().string() + "\" && { \"" + c.tool + "\" " + args +
                       " 2>err " + tail + "; }";
    int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ToolOutputs, EveryToolWritesDevicesPipesAndFiles) {
    TempDir devices;
    const std::string null = device(devices, "null", 3), full = device(devices, "full", 7);
    TempDir dir;
    for (const Command& c : commands(dir)) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(dir, c, null), 0) << dir.read("err");
        EXPECT_TRUE(S_ISCHR(mode_of(null)));
        EXPECT_EQ(run(dir, c, full), 1);
        EXPECT_NE(dir.read("err").find(full + ": cannot write: No space left on device"),
                  std::string::npos)
            << dir.read("err");
        EXPECT_TRUE(S_ISCHR(mode_of(full)));

        EXPECT_EQ(run(dir, c, "/dev/stdout", "> piped"), 0) << dir.read("err");
        EXPECT_GT(dir.read("piped").size(), 0u);
        EXPECT_EQ(run(dir, c, "/dev/stdout", "| cat > piped"), 0) << dir.read("err");
        EXPECT_GT(dir.read("piped").size(), 0u);

        ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
        EXPECT_EQ(run(dir, c, "fifo", "& cat fifo > from-fifo; wait $!"), 0) << dir.read("err");
        EXPECT_GT(dir.read("from-fifo").size(), 0u);
        EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
        fs::remove(dir / "fifo");

        dir.write("out.tmp", "keep");
        EXPECT_EQ(run(dir, c, "out"), 0) << dir.read("err");
        EXPECT_EQ(dir.read("out.tmp"), "keep");
        for (const std::string& name : names(dir.path()))
            EXPECT_EQ(name.find(".tmp") == std::string::npos || name == "out.tmp", true) << name;
        fs::remove(dir / "out");
    }
}

} // namespace
} // namespace tolu::tool
