// SPDX-License-Identifier: GPL-3.0-or-later
// tolu-script as a program, on a stand-in font of boxes.
#include "process.h"
#include "run.h"
#include "shot.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tolu::e2e;
using std::chrono::milliseconds;

// Writes the box font into dir and turns off the copying of fonts. The directory must be the one
// the program then runs in; as an argument of run_script, the call is complete before the program
// starts.
RunOptions box_font(const TempDir& dir) {
    write_box_font(dir);
    RunOptions options;
    options.copy_fonts = false;
    return options;
}

struct FaultCase {
    std::vector<std::string> args;
    std::string script;
    std::string stderr_text;
};

// Faults in the arguments or the script end the run before the editor
// starts: nothing on stdout (the editor would complain there of the missing
// fonts), no shot written.
TEST(Runner, BadArgumentsAndScriptsExit2BeforeTheEditorStarts) {
    const std::string try_help = "\nTry 'tolu-script --help' for more information.\n";
    const FaultCase cases[] = {
        {{"--bogus"}, "", "tolu-script: --bogus: no such option" + try_help},
        {{"--shot"}, "", "tolu-script: --shot needs a file name" + try_help},
        {{"--printer"},
         "",
         "tolu-script: --printer needs a printer (file, raw:QUEUE, pdf ...)" + try_help},
        {{"a.tlu", "b.tlu"}, "", "tolu-script: one document at a time" + try_help},
        {{""}, "", "tolu-script: an empty document name" + try_help},
        {{},
         "<shot a.png>ab\n<Foo>",
         "tolu-script: stdin:2:1: unknown key name <Foo> (byte offset 15)\n"},
        {{},
         "<shot a.png>ab<Enter",
         "tolu-script: stdin:1:15: '<' without its closing '>' (byte offset 14)\n"},
    };
    for (const FaultCase& c : cases) {
        TempDir dir;
        RunOptions options;
        options.copy_fonts = false;
        auto run = run_script(c.script, dir, c.args, options);
        EXPECT_EQ(run.status, 2) << c.stderr_text;
        EXPECT_EQ(run.err, c.stderr_text);
        EXPECT_EQ(run.out, "") << c.stderr_text;
        EXPECT_FALSE(dir.exists("a.png")) << c.stderr_text;
    }
}

TEST(Runner, TheEndOfTheScriptWritesTheFinalShotAndExits3) {
    TempDir dir;
    auto run = run_script("ab<Enter>c", dir, {"--shot", "end.png"}, box_font(dir));
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "");
    Shot end = load_shot(dir / "end.png"); // a 640 x 480 palette PNG of the VGA colours
    EXPECT_LT(end.count(0), 640 * 480) << "the screen is not blank";
    EXPECT_FALSE(dir.exists("end.png.part"));
}

TEST(Runner, ShotsShowTheScreenBeforeTheNextKey) {
    TempDir dir;
    auto run =
        run_script("<shot empty.png>x<shot typed.png>", dir, {"--shot", "end.png"}, box_font(dir));
    ASSERT_EQ(run.status, 3) << run.err;
    Shot empty = load_shot(dir / "empty.png");
    Shot typed = load_shot(dir / "typed.png");
    Shot end = load_shot(dir / "end.png");
    EXPECT_FALSE(empty.same(typed)) << "typing x changed nothing";
    // No key lies between the second shot and the end of the script, so the final shot must show
    // the same screen.
    EXPECT_TRUE(typed.same(end));
}

TEST(Runner, TheSameScriptGivesTheSameScreen) {
    // Separate directories keep the second run from finding anything the first one left behind.
    TempDir one, two;
    const std::string script = "Hello<Enter><F5>abc<Left><BS>";
    ASSERT_EQ(run_script(script, one, {"--shot", "s.png"}, box_font(one)).status, 3);
    ASSERT_EQ(run_script(script, two, {"--shot", "s.png"}, box_font(two)).status, 3);
    EXPECT_TRUE(load_shot(one / "s.png").same(load_shot(two / "s.png")));
}

// The editor beeps when a key would make the text longer than it can hold
// (9999 bytes).
TEST(Runner, TheBeepIsReportedWithoutTakingRealTime) {
    TempDir dir;
    std::string script;
    // 99 lines of 99 characters, each with a one-byte line break, make 9900 bytes. The 99
    // characters after them fill the text to 9999, and the y is the one byte too many.
    for (int line = 0; line < 99; ++line) script += std::string(99, 'x') + "<Enter>";
    script += std::string(99, 'x') + "y";
    auto started = std::chrono::steady_clock::now();
    auto run = run_script(script, dir, {}, box_font(dir));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
    EXPECT_LT(took, std::chrono::seconds(2));
}

// Processor time the process has used so far, user and system together, in clock ticks. The pid
// must belong to a process that still has its entry in /proc.
long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself hold spaces or
    // parentheses. Splitting after the last ')' and its space makes the state, field 3, the first
    // one read.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    // Skips the eleven fields 3 to 13, so that the next two read are 14 and 15, user and system
    // time.
    for (int i = 3; i < 14; ++i) fields >> skip; // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

TEST(Runner, HoldWaitsIdleForASignalAfterTheFinalShot) {
    TempDir dir;
    Running running("abc", dir, {"--hold", "--shot", "end.png"}, box_font(dir));
    // The final shot marks the end of the script, so the measurement below covers the hold alone
    // and not the start or the typing.
    ASSERT_TRUE(running.wait_for_file("end.png", milliseconds(10000))) << running.so_far().err;
    long before = cpu_ticks(running.pid());
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_FALSE(running.ended());
    // At the usual 100 ticks a second, a busy loop would use about 30 ticks in 300 ms; 2 leaves
    // room for a stray wakeup.
    EXPECT_LE(cpu_ticks(running.pid()) - before, 2) << "it keeps the processor busy";
    running.send(SIGTERM);
    auto run = running.finish();
    EXPECT_FALSE(run.timed_out);
    // The process must die of the signal itself, not turn it into an exit status.
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_NO_THROW(load_shot(dir / "end.png"));
}

// More than the runner reads and checks before the editor starts.
const std::string past_the_check(std::size_t{3} << 19, '\n'); // 1.5 MiB of line breaks

// The script is read as it is used, in memory that does not grow with it:
// 128 MiB of bytes that are no keys (as from /dev/zero) are read through
// with a few megabytes. (Written through a pipe a piece at a time: this
// process stays small, and so does the child it forks.)
TEST(Runner, ALongScriptIsReadInMemoryThatDoesNotGrowWithIt) {
    TempDir dir;
    write_box_font(dir);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    tolu::test::ProcessOptions options;
    options.dir = dir.path();
    options.in = "/proc/self/fd/" + std::to_string(pipe[0]);
    tolu::test::Process runner(script_program().string(), {"--shot", "end.png"}, options);
    ::close(pipe[0]);
    std::thread writer([fd = pipe[1]] {
        const std::string zeros(1 << 20, '\0');
        bool ok = ::write(fd, "ab", 2) == 2;
        for (int i = 0; i < 128 && ok; ++i) ok = ::write(fd, zeros.data(), zeros.size()) > 0;
        if (ok) ok = ::write(fd, "c", 1) == 1;
        ::close(fd);
    });
    tolu::test::Ended ended = runner.wait();
    writer.join();
    EXPECT_EQ(ended.status, 3) << ended.err;
    struct rusage used {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &used), 0);
    EXPECT_LT(used.ru_maxrss, 64 * 1024) << "kB at most: the script is held whole";
    auto other = run_script("abc", dir, {"--shot", "abc.png"}, box_font(dir));
    ASSERT_EQ(other.status, 3);
    EXPECT_TRUE(load_shot(dir / "end.png").same(load_shot(dir / "abc.png")));
}

// The run ends before its keys do, the typed text neither saved nor done
// with: it is kept (Noname.tlu.save), and standard error says why.
TEST(Runner, ARunCutShortKeepsTheTypedText) {
    struct Case {
        const char* what;
        std::string script;
        std::string reason; // the start of the message
        std::function<void(const TempDir&)> setup;
    };
    const Case cases[] = {
        {"a shot into a folder that is not there",
         "abc<shot none/s.png>d",
         "tolu-script: shot none/s.png: cannot write",
         {}},
        {"a shot to a FIFO that nobody reads", "abc<shot fifo>d",
         "tolu-script: shot fifo: cannot write: a FIFO that nobody reads",
         [](const TempDir& d) { ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0); }},
        {"a fault in the script past what is checked first",
         "abc" + past_the_check + "<Foo>",
         "tolu-script: stdin:1572865:1: unknown key name <Foo>",
         {}},
        {"a byte that is no key past what is checked first",
         "abc" + past_the_check + "\xff",
         "tolu-script: stdin:1572865:1: byte 0xFF is not a printable ASCII character",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.setup) c.setup(dir);
        auto run = run_script(c.script, dir, {}, box_font(dir));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.rfind(c.reason, 0), 0u) << run.err;
        EXPECT_NE(run.err.find("tolu: unsaved text kept in " + (dir / "Noname.tlu.save").string()),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(dir.read("Noname.tlu.save"), "abc");
    }
}

// A FIFO that has its reader takes the shot: the FIFO is opened without
// waiting, and written as any pipe is.
TEST(Runner, AShotToAFifoWithAReaderIsWritten) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto run = run_script("ab<shot fifo>", dir, {"--shot", "end.png"}, box_font(dir));
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    ::close(reader);
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_EQ(got, dir.read("end.png"));
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo"));
}

// A signal is taken, and the text kept, while the editor waits for a key
// script that comes no further (its writer has more to say, later).
TEST(Runner, ASignalIsTakenWhileTheScriptComesNoFurther) {
    TempDir dir;
    RunOptions options = box_font(dir);
    options.keep_input_open = true;
    Running running("abc<shot typed.png>" + past_the_check, dir, {}, options);
    ASSERT_TRUE(running.wait_for_file("typed.png", milliseconds(20000))) << running.so_far().err;
    running.send(SIGTERM);
    auto run = running.finish();
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(dir.read("Noname.tlu.save"), "abc");
}

// ... and while a print waits for a printer that takes nothing (tolu.prn a
// FIFO whose reader reads none of it): the program's own thread asleep in
// the print (the program waits for nothing else) once the pipe is full.
TEST(Runner, ASignalIsTakenWhileThePrinterWaits) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "tolu.prn").c_str(), 0600), 0);
    int reader = ::open((dir / "tolu.prn").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // two pages, more than the pipe takes (the shot keeps the second F10 from
    // the first print's test for Esc)
    Running running("abc<F10><shot a.png><F10>", dir, {}, box_font(dir));
    const std::string stat = "/proc/" + std::to_string(running.pid()) + "/task/" +
                             std::to_string(running.pid()) + "/stat";
    auto asleep = [&] {
        std::ifstream in(stat);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t end = line.rfind(')');
        return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
    };
    int held = 0;
    ASSERT_TRUE(running.wait_until(
        [&] {
            return dir.exists("a.png") && ::ioctl(reader, FIONREAD, &held) == 0 && held > 60000 &&
                   asleep();
        },
        milliseconds(20000)))
        << held << " bytes in the pipe; " << running.so_far().err;
    running.send(SIGTERM);
    auto run = running.finish();
    ::close(reader);
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_EQ(dir.read("Noname.tlu.save"), "abc");
}

} // namespace
