// SPDX-License-Identifier: GPL-3.0-or-later
// What the tools share: output files written completely or not at all, never
// over what they may not replace; devices, pipes and standard output written
// directly; the same for every tool.
#include "as_user.h"
#include "process.h"
#include "sealed.h"
#include "temp_dir.h"
#include "tool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tolu::tool {
namespace {

namespace fs = std::filesystem;
using e2e::TempDir;
using io::temporary_name;

// Directory iteration has no fixed order, so the names are sorted to compare with a fixed list.
// Leftover temporary files show up here too, which is how the tests notice them.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir))
        out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Links are followed. A path that cannot be examined gives 0, which fails the S_ISCHR checks as a
// missing file should.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode : 0;
}

// A device node of our own where the test may make one (as root, so that the
// system's /dev/null is never at stake), else the system's.
std::string device(const TempDir& dir, const char* name, int minor) {
    // The caller passes the minor number that belongs to the name, under major 1. If mknod is
    // refused, the path returned lies outside dir.
    std::string node = (dir / name).string();
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return node;
    return std::string("/dev/") + name;
}

// Returns the message of the Error that f throws, or an empty string if f returns normally.
// Exceptions of other types pass through and fail the test.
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
    // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
    // of 022 the new file must have mode 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(mode_of(out) & 07777, 0666 & ~mask);
    ::chmod(out.c_str(), 0640);
    // The file now has a mode that a newly made one would not normally get, so finding 0640
    // afterwards shows that the mode was carried over to the replacement.
    write_file(out, "second");
    EXPECT_EQ(dir.read("out.txt"), "second");
    EXPECT_EQ(mode_of(out) & 07777, 0640u);
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(ToolFiles, TemporaryNamesNeverReplaceAFile) {
    TempDir dir;
    dir.write("out.txt.tmp", "keep");
    // This is the temporary name's pattern taken literally, before its X's are filled in. A file
    // that happens to have that name must survive too.
    dir.write("out.txt.tmpXXXXXX", "keep too");
    write_file((dir / "out.txt").string(), "new");
    EXPECT_EQ(dir.read("out.txt"), "new");
    EXPECT_EQ(dir.read("out.txt.tmp"), "keep");
    EXPECT_EQ(dir.read("out.txt.tmpXXXXXX"), "keep too");
    // The two kept files and the output make three, so the temporary file is gone.
    EXPECT_EQ(names(dir.path()).size(), 3u);
}

TEST(ToolFiles, AllOrNothing) {
    TempDir dir;
    dir.write("a", "old a");
    std::string err = error_of([&] {
        // The directory "no" does not exist, so the second output cannot be made. The first one
        // comes earlier in the list and could be written, yet its old content must stay.
        write_files({{(dir / "a").string(), "new a"}, {(dir / "no/b").string(), "new b"}});
    });
    EXPECT_EQ(err, (dir / "no/b").string() + ": cannot write: No such file or directory");
    EXPECT_EQ(dir.read("a"), "old a");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"a"});

    // An output not closed and committed leaves nothing.
    {
        // Leaving the block destroys the Output without a commit, and that must remove its
        // temporary file.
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
    // A relative target is resolved from the directory holding the link, not from the current
    // directory of the test.
    fs::create_symlink("real/target", dir / "link");
    fs::create_symlink("real/new", dir / "dangling");
    write_file((dir / "link").string(), "through the link");
    write_file((dir / "dangling").string(), "made");
    // Renaming a temporary file onto the link itself would have turned it into a regular file. The
    // replacement has to happen at the target, and the listing of "real" below shows that no
    // temporary file stays there.
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(dir.read("real/target"), "through the link");
    EXPECT_EQ(dir.read("real/new"), "made");
    EXPECT_EQ(names(dir / "real"), (std::vector<std::string>{"new", "target"}));
}

TEST(ToolFiles, AFileThatMayNotBeWrittenIsNotReplaced) {
    TempDir dir;
    // Root may write a file whatever its mode, so the refusal can only be seen as an ordinary
    // user, who needs to own the directory to create files in it.
    test::give_to_ordinary_user(dir.path());
    const fs::path out = dir / "read-only";
    int status = test::as_ordinary_user([&] {
        write_file(out.string(), "old");
        ::chmod(out.c_str(), 0444);
        // The directory is writable, so a rename over the file would succeed. The refusal has to
        // come from looking at the file's own mode before replacing it.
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
    // the FIFO, and the device nodes where this user could make them
    std::vector<std::string> want = {"fifo"};
    if (null.rfind(dir.path().string(), 0) == 0) want = {"fifo", "full", "null"};
    EXPECT_EQ(names(dir.path()), want);
}

// A name of an open file of the process is that descriptor, written as it
// is open (a file opened for appending is appended to), and never replaced;
// through a link of the test's own, as a tool's standard output would be.
TEST(ToolFiles, ANameOfAnOpenFileIsItsDescriptor) {
    TempDir dir;
    dir.write("log", "start;");
    int fd = ::open((dir / "log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string n = std::to_string(fd);
    EXPECT_EQ(io::descriptor_named("/dev/fd/" + n), fd);
    EXPECT_EQ(io::descriptor_named("/proc/self/fd/" + n), fd);
    EXPECT_EQ(io::descriptor_named("/proc/" + std::to_string(::getpid()) + "/fd/" + n), fd);
    EXPECT_EQ(io::descriptor_named("/dev/stdout"), 1);
    EXPECT_EQ(io::descriptor_named("/dev/fd/x1"), -1);
    EXPECT_EQ(io::descriptor_named("/proc/1/fd/" + n), ::getpid() == 1 ? fd : -1);
    EXPECT_EQ(io::descriptor_named((dir / "log").string()), -1);
    for (const std::string& name : {"/dev/fd/" + n, "/proc/self/fd/" + n}) {
        fs::remove(dir / "link");
        fs::create_symlink(name, dir / "link");
        EXPECT_TRUE(writes_directly((dir / "link").string()));
        write_file((dir / "link").string(), "more;");
        EXPECT_TRUE(fs::is_symlink(dir / "link"));
    }
    EXPECT_EQ(::fcntl(fd, F_GETFD), FD_CLOEXEC); // still open: not closed by the output
    ::close(fd);
    EXPECT_EQ(dir.read("log"), "start;more;more;");
    // one that is not open (through the test's own link too)
    EXPECT_EQ(error_of([&] { write_file((dir / "link").string(), "x"); }),
              (dir / "link").string() + ": cannot write: Bad file descriptor");
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"link", "log"}));
}

TEST(ToolFiles, ReadingNamesTheFile) {
    TempDir dir;
    // A missing file fails on opening, while a directory can be opened and fails only on the first
    // read, hence the two different messages.
    EXPECT_EQ(error_of([&] { read_file((dir / "none").string()); }),
              (dir / "none").string() + ": cannot open: No such file or directory");
    EXPECT_EQ(error_of([&] { read_file(dir.path().string()); }),
              dir.path().string() + ": cannot read: Is a directory");
    EXPECT_EQ(Error("f.txt", 3, "bad").what(), std::string("f.txt:3: bad"));
    EXPECT_EQ(Error("f.txt", 0, "bad").what(), std::string("f.txt: bad"));
}

TEST(ToolFiles, ReadingStopsPastTheMost) {
    TempDir dir;
    dir.write("ten", "0123456789");
    const std::string ten = (dir / "ten").string();
    struct Case {
        std::string path;
        std::size_t max;
        std::string error; // empty: read whole
    };
    // The limit is inclusive: ten bytes pass with a maximum of 10 and are refused with 9.
    const Case cases[] = {
        {ten, 10, ""},
        {ten, 1000, ""},
        {ten, 9, ten + ": longer than 9 bytes, more than is read"},
        {ten, 0, ten + ": longer than 0 bytes, more than is read"},
        // An endless device: refused after max + 1 bytes, not read to the end.
        {"/dev/zero", 1 << 20, "/dev/zero: longer than 1 MiB (1048576 bytes), more than is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " at most " + std::to_string(c.max));
        std::string got;
        std::string err = error_of([&] { got = read_file(c.path, c.max); });
        EXPECT_EQ(err, c.error);
        if (c.error.empty()) {
            EXPECT_EQ(got, "0123456789");
        } else {
            // The error has its own type, so a caller can tell a file that is too long from one
            // that cannot be read.
            EXPECT_THROW(read_file(c.path, c.max), TooLong);
        }
    }
    // Piece by piece: what a long input's reader gets.
    Input in(ten);
    char piece[4];
    EXPECT_EQ(in.read(piece, 4), 4u);
    EXPECT_EQ(std::string(piece, 4), "0123");
    // The limit counts from the current position, not from the start of the file: after four bytes
    // of ten, exactly six are left and 6 is enough.
    EXPECT_EQ(in.read_all(6), "456789");
    EXPECT_EQ(in.read(piece, 4), 0u);
    EXPECT_EQ(Input::open("-").name(), "<stdin>");

    EXPECT_EQ(size_in_words(1), "1 byte");
    // Only a size that is a whole number of units is given in that unit: 16384 is 16 times 1024,
    // while 9999 stays in bytes.
    EXPECT_EQ(size_in_words(9999), "9999 bytes");
    EXPECT_EQ(size_in_words(16384), "16 KiB (16384 bytes)");
    EXPECT_EQ(size_in_words(std::size_t{1} << 30), "1 GiB (1073741824 bytes)");
}

// An output whose name is nearly as long as a name may be: the temporary file's
// name would not fit with ".tmpXXXXXX" after it, and is shortened with a hash.
TEST(ToolFiles, LongNamesGetTemporaryNamesThatFit) {
    // The suffix is ten characters long, so a name of 245 just fits in 255 with it, and 246 is the
    // first that must be shortened.
    const std::string suffix = ".tmpXXXXXX";
    struct Case {
        std::size_t length; // of the output's name
        bool shortened;
    };
    for (Case c :
         {Case{1, false}, Case{245, false}, Case{246, true}, Case{250, true}, Case{255, true}}) {
        SCOPED_TRACE(c.length);
        std::string name(c.length, 'a');
        std::string temporary = temporary_name(name, 255);
        ASSERT_LE(temporary.size(), 255u);
        EXPECT_EQ(temporary.substr(temporary.size() - suffix.size()), suffix);
        if (!c.shortened) {
            EXPECT_EQ(temporary, name + suffix);
            continue;
        }
        EXPECT_EQ(temporary.size(), 255u);
        // The start of the name, "~" and eight hex digits of the whole name's hash.
        std::size_t tilde = temporary.size() - suffix.size() - 9;
        // For a limit of 255 the tilde stands at 255 - 10 - 9 = 236, so 236 characters of the name
        // are kept, followed by the tilde, the eight digits and the suffix.
        EXPECT_EQ(temporary.substr(0, tilde), name.substr(0, tilde));
        EXPECT_EQ(temporary[tilde], '~');
        EXPECT_EQ(temporary.substr(tilde + 1, 8).find_first_not_of("0123456789abcdef"),
                  std::string::npos);
    }
    // Names that share their start keep apart by the hash.
    EXPECT_NE(temporary_name(std::string(250, 'a') + "1", 255),
              temporary_name(std::string(250, 'a') + "2", 255));
    // A name longer than a name may be has no temporary name.
    EXPECT_EQ(temporary_name(std::string(256, 'a'), 255), "");
    // The cut never splits a UTF-8 character: 'ആ' is three bytes.
    std::string malayalam;
    for (int i = 0; i < 84; ++i) malayalam += "\u0D06"; // 252 bytes
    // Keeping 236 bytes, as for the names above, would end two bytes into a character, because 78
    // characters take 234. The cut has to move back to a character boundary.
    std::string t = temporary_name(malayalam, 255);
    std::size_t kept = t.find('~');
    ASSERT_NE(kept, std::string::npos) << t;
    EXPECT_EQ(kept % 3, 0u) << t;
    EXPECT_EQ(t.substr(0, kept), malayalam.substr(0, kept));

    // Written through: a 250-character name works and leaves nothing else.
    TempDir dir;
    const std::string long_name(250, 'n');
    write_file((dir / long_name).string(), "long");
    EXPECT_EQ(dir.read(long_name), "long");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{long_name});
    {
        Output half((dir / (long_name + "x")).string());
        half.write("part");
        // The committed file and the temporary one of the open output. The temporary file lies in
        // the output's own directory and is gone once the block ends.
        EXPECT_EQ(names(dir.path()).size(), 2u);
    }
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{long_name});
    // One character more than a file name may have, the case in which temporary_name returns an
    // empty string. The user must still see the system's usual message.
    const std::string too_long = (dir / std::string(NAME_MAX + 1, 'n')).string();
    EXPECT_EQ(error_of([&] { write_file(too_long, "x"); }),
              too_long + ": cannot write: File name too long");
}

// A process stopped by a signal that ends a process (every one the editor
// takes, io::ending_signals) while outputs are open: their temporary files
// go, a committed output stays, and the process ends by the signal. The
// child does what a tool does (tool::run sets the signals up).
TEST(ToolSignals, TemporariesGoAndTheSignalEndsTheProcess) {
    const sigset_t ending = io::ending_signals();
    std::vector<int> signals;
    for (int sig = 1; sig < NSIG; ++sig)
        if (sigismember(&ending, sig) == 1) signals.push_back(sig);
    ASSERT_GT(signals.size(), 40u); // SIGUSR1, SIGALRM, ... and the real-time ones
    for (int sig : signals) {
        SCOPED_TRACE(strsignal(sig));
        TempDir dir;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(sig, SIG_DFL);
            struct rlimit no_core = {0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            io::remove_temporaries_on_signals();
            write_file((dir / "done").string(), "committed");
            Output closed((dir / "closed").string());
            closed.write("all of it");
            closed.close();
            Output open((dir / std::string(250, 'o')).string());
            open.write("half");
            Output another((dir / "another").string());
            ::raise(sig);
            ::_exit(0); // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"done"});
    }
}

// A tool at work, its outputs not yet in place, stopped by one of those
// signals: it leaves no temporary file (tolu-escp --png, its sheets written
// one by one).
TEST(ToolSignals, AToolStoppedAtWorkLeavesNoTemporary) {
    TempDir dir;
    std::string sheets;
    for (int i = 0; i < 3000; ++i) sheets += std::string("\x1BK\x01\x00\x80\x0C", 6);
    dir.write("in.prn", sheets);
    for (int sig :
         {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGPWR, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
        SCOPED_TRACE(strsignal(sig));
        test::Process p(TOLU_ESCP_TOOL, {"--dpi", "20", "--png", "o.png", "in.prn"},
                        {.dir = dir.path()});
        bool writing = p.wait_until(
            [&] {
                for (const std::string& n : names(dir.path()))
                    if (n.find(".tmp") != std::string::npos) return true;
                return false;
            },
            std::chrono::seconds(60));
        ASSERT_TRUE(writing) << "no sheet was written";
        p.send(sig);
        test::Ended e = p.wait();
        EXPECT_EQ(e.signal, sig) << e.err;
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"in.prn"});
    }
}

// A signal ignored when the tool starts (nohup) stays ignored: the run goes on.
TEST(ToolSignals, AnIgnoredSignalStaysIgnored) {
    TempDir dir;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGHUP, SIG_IGN);
        // The signal is already ignored when this is called, as it would be in a tool started by
        // nohup, and the call must not install a handler over that.
        io::remove_temporaries_on_signals();
        Output out((dir / "out").string());
        out.write("still here");
        ::raise(SIGHUP);
        // Reached only if raise returned, that is, if the signal had no effect. The exit status of
        // 3 below shows that the child came this far and was not ended on the way.
        out.commit();
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(dir.read("out"), "still here");
    EXPECT_EQ(names(dir.path()), std::vector<std::string>{"out"});
}

// Every tool, every kind of output: OUT stands for the output in each command.
struct Command {
    const char* tool;
    // The words are separated by single spaces and OUT is a word of its own, because arguments()
    // splits there without a shell's quoting.
    std::string args;
};

// Also writes the input files into dir. The commands name them without a path, so the tools must
// run with dir as their current directory.
std::vector<Command> commands(const TempDir& dir) {
    dir.write("in.txt", "hello\n");
    dir.write("in.tlu", "\002hello\r");
    // The length is given because the data holds a zero byte; without it the string would end
    // there.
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
    int status = std::system(tolu::test::dev_sealed(line).c_str());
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

        // Standard output by its names, through links of the test's own:
        // whatever the tool does with a name, nothing of the system's is at
        // stake. Written as it is open: after what a file opened for
        // appending holds.
        for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
            SCOPED_TRACE(name);
            fs::remove(dir / "stdout");
            fs::create_symlink(name, dir / "stdout");
            EXPECT_EQ(run(dir, c, "stdout", "> piped"), 0) << dir.read("err");
            EXPECT_GT(dir.read("piped").size(), 0u);
            EXPECT_EQ(run(dir, c, "stdout", "| cat > piped"), 0) << dir.read("err");
            EXPECT_GT(dir.read("piped").size(), 0u);
            std::string once = dir.read("piped");
            dir.write("appended", "start");
            EXPECT_EQ(run(dir, c, "stdout", ">> appended"), 0) << dir.read("err");
            EXPECT_EQ(dir.read("appended"), "start" + once);
            EXPECT_TRUE(fs::is_symlink(dir / "stdout"));
        }
        fs::remove(dir / "stdout");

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

// Names that would lose data: the same file for two outputs, an output that
// is an input (by its name, a link, a hard link, or standard output opened on
// it), an empty output name. Refused with the reason and exit 2, nothing
// written.
TEST(ToolOutputs, NamesThatWouldLoseDataAreRefused) {
    TempDir dir;
    commands(dir);
    fs::create_symlink("in.prn", dir / "link.prn");
    fs::create_hard_link(dir / "in.prn", dir / "hard.prn");
    const std::string font = TOLU_FONT_TOOL, escp = TOLU_ESCP_TOOL, text = TOLU_TEXT_TOOL;
    const std::string source = TOLU_FONT_SOURCE;
    struct Case {
        std::string line;
        std::string reason;
    };
    const Case cases[] = {
        {font + " compile " + source + " same same", "tolu-font: same: named for two outputs"},
        {font + " compile " + source + " \"\" ref", "tolu-font: an empty name for an output file"},
        {font + " decode in.prn ref in.prn",
         "tolu-font: in.prn: an input, named for an output too"},
        {escp + " --png x --pdf x in.prn", "tolu-escp: x: named for two outputs"},
        {escp + " --png x --pdf ./x in.prn", "tolu-escp: x and ./x: one file for two outputs"},
        {escp + " --pdf in.prn in.prn", "tolu-escp: in.prn: an input, named for an output too"},
        {escp + " --pdf link.prn in.prn", "tolu-escp: link.prn: the same file as the input in.prn"},
        {escp + " --pdf hard.prn in.prn", "tolu-escp: hard.prn: the same file as the input in.prn"},
        {escp + " --png \"\" in.prn", "tolu-escp: an empty name for an output file"},
        {escp + " --pdf - in.prn >> in.prn",
         "tolu-escp: - (standard output): the same file as the input in.prn"},
        {text + " encode in.txt in.txt", "tolu-text: in.txt: an input, named for an output too"},
        {text + " decode in.tlu \"\"", "tolu-text: an empty name for an output file"},
        {text + " encode in.txt >> in.txt",
         "tolu-text: - (standard output): the same file as the input in.txt"},
    };
    const std::vector<std::string> before = names(dir.path());
    const std::string prn = dir.read("in.prn"), txt = dir.read("in.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = "cd \"" + dir.path().string() + "\" && " + c.line + " 2>err";
        int status = std::system(line.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
        EXPECT_EQ(dir.read("err").rfind(c.reason + "\n", 0), 0u) << dir.read("err");
        fs::remove(dir / "err");
        EXPECT_EQ(names(dir.path()), before);
        EXPECT_EQ(dir.read("in.prn"), prn);
        EXPECT_EQ(dir.read("in.txt"), txt);
    }
    // a device takes several outputs
    std::string line = "cd \"" + dir.path().string() + "\" && " + escp +
                       " --png /dev/null --pdf /dev/null in.prn 2>err";
    EXPECT_EQ(std::system(line.c_str()), 0) << dir.read("err");
    // the second sheet's file, known once there is a second sheet
    dir.write("two.prn", std::string("\x1BK\x01\x00\x80\x0C\x1BK\x01\x00\x80", 11));
    line = "cd \"" + dir.path().string() + "\" && " + escp +
           " --png out.png --pdf out-2.png two.prn 2>err";
    int status = std::system(line.c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 1);
    EXPECT_EQ(dir.read("err"),
              "tolu-escp: out-2.png: the same file as out-2.png: nothing written\n");
    EXPECT_FALSE(dir.exists("out-1.png"));
    EXPECT_FALSE(dir.exists("out-2.png"));
}

std::vector<std::string> arguments(const Command& c, const std::string& out) {
    std::vector<std::string> args;
    std::string rest = c.args;
    // Each round removes one word and the space after it. For "encode in.txt OUT", at is 6 and
    // seven characters go; at the last word at is npos, which erases the rest and ends the loop.
    for (std::size_t at; !rest.empty(); rest.erase(0, at == std::string::npos ? at : at + 1)) {
        at = rest.find(' ');
        std::string word = rest.substr(0, at);
        args.push_back(word == "OUT" ? out : word);
    }
    return args;
}

// A closed pipe and a full file size limit do not kill a tool (SIGPIPE and
// SIGXFSZ are ignored): the write fails, the tool says so and exits 1, and no
// file is left behind.
TEST(ToolOutputs, AClosedPipeOrTheFileSizeLimitIsAFailedWrite) {
    TempDir dir;
    for (const Command& c : commands(dir)) {
        SCOPED_TRACE(c.args);
        // Taken after commands() has written the inputs, so any name added later was left by the
        // tool.
        std::vector<std::string> before = names(dir.path());
        {
            test::ClosedPipe pipe;
            test::Process p(c.tool, arguments(c, "-"), {.dir = dir.path(), .out = pipe.write_end});
            test::Ended e = p.wait();
            // No signal means that the tool ended by itself, having seen the write fail.
            EXPECT_EQ(e.signal, 0) << strsignal(e.signal);
            EXPECT_EQ(e.status, 1);
            EXPECT_NE(e.err.find("<stdout>: cannot write: Broken pipe"), std::string::npos)
                << e.err;
        }
        {
            test::Process p(c.tool, arguments(c, "out"), {.dir = dir.path(), .file_size_limit = 1});
            test::Ended e = p.wait();
            EXPECT_EQ(e.signal, 0) << strsignal(e.signal);
            EXPECT_EQ(e.status, 1);
            // The tool runs in dir and is given the plain name "out", so its message names the
            // file in that form.
            EXPECT_NE(e.err.find("out: cannot write: File too large"), std::string::npos) << e.err;
        }
        // Neither a partial "out" nor a temporary file may have been added by the two failed runs.
        EXPECT_EQ(names(dir.path()), before);
    }
}

} // namespace
} // namespace tolu::tool
