// tolu-script as a program, on a stand-in font of boxes.
#include "run.h"
#include "shot.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace tolu::e2e;
using std::chrono::milliseconds;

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
    EXPECT_TRUE(typed.same(end));
}

TEST(Runner, TheSameScriptGivesTheSameScreen) {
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
    for (int line = 0; line < 99; ++line) script += std::string(99, 'x') + "<Enter>";
    script += std::string(99, 'x') + "y";
    auto started = std::chrono::steady_clock::now();
    auto run = run_script(script, dir, {}, box_font(dir));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
    EXPECT_LT(took, std::chrono::seconds(2));
}

long cpu_ticks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string skip;
    for (int i = 3; i < 14; ++i) fields >> skip; // state .. cmajflt
    long user = 0, system = 0;
    fields >> user >> system;
    return user + system;
}

TEST(Runner, HoldWaitsIdleForASignalAfterTheFinalShot) {
    TempDir dir;
    Running running("abc", dir, {"--hold", "--shot", "end.png"}, box_font(dir));
    ASSERT_TRUE(running.wait_for_file("end.png", milliseconds(10000))) << running.so_far().err;
    long before = cpu_ticks(running.pid());
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_FALSE(running.ended());
    EXPECT_LE(cpu_ticks(running.pid()) - before, 2) << "it keeps the processor busy";
    running.send(SIGTERM);
    auto run = running.finish();
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.signal, SIGTERM);
    EXPECT_NO_THROW(load_shot(dir / "end.png"));
}

} // namespace
