// SPDX-License-Identifier: GPL-3.0-or-later
#include "machine/signals.h"
#include "script_host.h"
#include "shot.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

using tolu::e2e::load_shot;
using tolu::e2e::TempDir;
using tolu::host::Frame;
using tolu::script::Options;
using tolu::script::ScriptHost;

// EXPECT is used because the fatal ASSERT works only in functions that return void; after a parse
// error the test is marked as failed but still gets a host.
ScriptHost host_for(const std::string& script, Options options = {}) {
    auto parsed = tolu::script::parse(script);
    EXPECT_FALSE(parsed.error) << script;
    return ScriptHost(parsed.steps, options);
}

// The host runs in the test process, so the script names the file by its path in dir rather than
// by a bare name, which would depend on the working directory.
std::string shot_in(const TempDir& dir, const char* name) {
    return (dir / name).string();
}

TEST(ScriptHost, HandsOverTheKeysInOrder) {
    Frame frame;
    ScriptHost host = host_for("a<Enter><F1>");
    EXPECT_EQ(host.read_key(frame).ascii, 'a');
    EXPECT_EQ(host.read_key(frame).ascii, 13);
    auto f1 = host.read_key(frame);
    // A key without a character has ascii 0 and is told apart by its scan code alone.
    EXPECT_EQ(f1.ascii, 0);
    EXPECT_EQ(f1.scan, 0x3B);
}

TEST(ScriptHost, KeyWaitingOnlyWhenAKeyIsNext) {
    TempDir dir;
    Frame frame;
    ScriptHost host = host_for("a<shot " + shot_in(dir, "s.png") + ">b");
    EXPECT_TRUE(host.key_waiting(frame));
    EXPECT_TRUE(host.key_waiting(frame)); // the key stays unread
    host.read_key(frame);
    EXPECT_FALSE(host.key_waiting(frame)); // a shot is next
    EXPECT_FALSE(dir.exists("s.png"));     // and it is left for read_key
    EXPECT_EQ(host.read_key(frame).ascii, 'b');
    EXPECT_TRUE(dir.exists("s.png"));
    EXPECT_FALSE(host.key_waiting(frame)); // nothing left
    // the typist's pause is no key either (a print does not take what comes after it)
    ScriptHost paused = host_for("a<pause 1>b");
    paused.read_key(frame);
    EXPECT_FALSE(paused.key_waiting(frame));
    EXPECT_EQ(paused.read_key(frame).ascii, 'b');
}

TEST(ScriptHost, ShotsShowTheFrameWhenTheNextKeyIsAskedFor) {
    TempDir dir;
    Frame frame;
    ScriptHost host =
        host_for("a<shot " + shot_in(dir, "one.png") + "><shot " + shot_in(dir, "two.png") + ">b");
    host.read_key(frame);
    // These pixels are set after 'a' was read and before 'b' is asked for, so both shots must show
    // them. The frame is stored row by row, 640 pixels each: index 640 * 479 + 10 is x 10, y 479.
    frame.px[0] = 15;
    frame.px[639] = 4;
    frame.px[640 * 479 + 10] = 9;
    host.read_key(frame);
    for (const char* name : {"one.png", "two.png"}) {
        auto shot = load_shot(dir / name);
        EXPECT_EQ(shot.pixel(0, 0), 15) << name;
        EXPECT_EQ(shot.pixel(639, 0), 4) << name;
        EXPECT_EQ(shot.pixel(10, 479), 9) << name;
        // Three pixels were set, and the rest of the new frame is colour 0.
        EXPECT_EQ(shot.count(0), 640 * 480 - 3) << name;
    }
    EXPECT_FALSE(dir.exists("one.png.part"));
}

TEST(ScriptHostDeathTest, EndOfScriptWritesTheShotsAndExits3) {
    TempDir dir;
    Frame frame;
    frame.px[5] = 2;
    Options options;
    options.final_shot = shot_in(dir, "end.png");
    ScriptHost host = host_for("a<shot " + shot_in(dir, "last.png") + ">", options);
    host.read_key(frame);
    // The child process writes the files, which stay on disk for the checks below. The pattern
    // "^$" demands that nothing goes to stderr.
    EXPECT_EXIT(host.read_key(frame), testing::ExitedWithCode(3), "^$");
    // A shot at the very end of the script has no key after it, yet must be written before the
    // process ends.
    EXPECT_EQ(load_shot(dir / "last.png").pixel(5, 0), 2);
    EXPECT_EQ(load_shot(dir / "end.png").pixel(5, 0), 2);
}

// A shot to a device is written to it, not over it (a null device of the
// test's own where it may make one: as root the system's is never at stake).
TEST(ScriptHost, AShotToADeviceIsWrittenThere) {
    TempDir dir;
    std::string null = (dir.path() / "null").string();
    // Device 1, 3 is the null device on Linux. Making a node needs privileges, so an ordinary user
    // falls back to /dev/null.
    if (::mknod(null.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) null = "/dev/null";
    struct stat before {};
    ASSERT_EQ(stat(null.c_str(), &before), 0);
    Frame frame;
    ScriptHost host = host_for("<shot " + null + ">a");
    host.read_key(frame);
    struct stat after {};
    ASSERT_EQ(stat(null.c_str(), &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // Renaming a finished file over the name would leave a regular file with another inode, so
    // type and inode together show that the device node was kept.
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST(ScriptHostDeathTest, AShotThatCannotBeWrittenEndsTheRun) {
    TempDir dir;
    Frame frame;
    std::string file = shot_in(dir, "no/such/folder/s.png");
    ScriptHost host = host_for("<shot " + file + ">a");
    // A failed shot gives status 2, which keeps it apart from the 3 of a script that ran to its
    // end.
    EXPECT_EXIT(host.read_key(frame), testing::ExitedWithCode(2),
                "^tolu-script: shot .*no/such/folder/s.png: cannot write");
}

struct ToneCase {
    const char* name;
    std::function<void(ScriptHost&, const Frame&)> play;
    const char* stderr_text;
};

TEST(ScriptHost, ReportsEachToneWithItsPauses) {
    const ToneCase cases[] = {
        {"the editor's beep",
         [](ScriptHost& h, const Frame& f) {
             h.speaker(1000);
             h.pause(f, 1000);
             h.speaker(0);
         },
         "beep 1000 Hz 1 s\n"},
        {"pauses in silence do not count",
         [](ScriptHost& h, const Frame& f) {
             // Only the pauses between speaker(440) and speaker(0) count: 200 + 300 ms give 0.5 s,
             // while the 500 ms before and the 100 ms after are left out.
             h.pause(f, 500);
             h.speaker(440);
             h.pause(f, 200);
             h.pause(f, 300);
             h.speaker(0);
             h.pause(f, 100);
         },
         "beep 440 Hz 0.5 s\n"},
        {"a new frequency is a new tone",
         [](ScriptHost& h, const Frame& f) {
             h.speaker(1000);
             h.pause(f, 100);
             // The change closes the first tone at 100 ms, and the second gets only its own 250
             // ms.
             h.speaker(2000);
             h.pause(f, 250);
             h.speaker(0);
         },
         "beep 1000 Hz 0.1 s\nbeep 2000 Hz 0.25 s\n"},
        {"the same frequency again goes on sounding",
         [](ScriptHost& h, const Frame& f) {
             h.speaker(1000);
             h.pause(f, 100);
             // Asking for the frequency already sounding must not close the tone: the two pauses
             // of 100 ms make one report of 0.2 s.
             h.speaker(1000);
             h.pause(f, 100);
             h.speaker(0);
         },
         "beep 1000 Hz 0.2 s\n"},
        {"a tone without a pause",
         [](ScriptHost& h, const Frame&) {
             h.speaker(1000);
             h.speaker(0);
         },
         "beep 1000 Hz 0 s\n"},
        {"silence alone", [](ScriptHost& h, const Frame&) { h.speaker(0); }, ""},
        {"a tone still sounding is reported by finish",
         [](ScriptHost& h, const Frame& f) {
             h.speaker(300);
             h.pause(f, 1500);
             h.finish();
             // The second call must add nothing, since the tone was already reported.
             h.finish();
         },
         "beep 300 Hz 1.5 s\n"},
    };
    for (const ToneCase& c : cases) {
        Frame frame;
        // Each case gets its own host, so no tone carries over. The script can be empty because
        // speaker and pause take no steps from it.
        ScriptHost host = host_for("");
        testing::internal::CaptureStderr();
        c.play(host, frame);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_text) << c.name;
    }
}

TEST(ScriptHostDeathTest, TerminateEndsASoundingToneAndExitsWithTheStatus) {
    Frame frame;
    ScriptHost host = host_for("");
    host.speaker(1000);
    host.pause(frame, 300);
    EXPECT_EXIT(host.terminate(5), testing::ExitedWithCode(5), "^beep 1000 Hz 0.3 s\n$");
}

// The end of the script with hold: the final shot, then a wait that a
// signal ends; the hook runs in ordinary code, then the signal ends the
// process. The signal is blocked, and sent once the shot is there: sent
// sooner, it would be taken as one that came while the editor ran, at the
// start of the call, before any shot.
void hold_until_sigterm(const std::string& final_shot) {
    Frame frame;
    Options options;
    options.final_shot = final_shot;
    options.hold = true;
    ScriptHost host = host_for("", options);
    host.on_signal = [](int sig) { std::fprintf(stderr, "held until %d\n", sig); };
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    // The mask is set before the thread starts, because a new thread inherits it. With SIGTERM
    // blocked in both, the signal stays pending until the host waits for it.
    sigprocmask(SIG_BLOCK, &set, nullptr);
    // Polls about every millisecond, up to 10000 times, and then sends the signal even without a
    // shot, so the child does not hang. The thread is detached and so holds its own copy of the
    // path.
    std::thread([final_shot] {
        for (int i = 0; i < 10000 && access(final_shot.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // kill addresses the whole process; raise would leave the signal pending for this helper
        // thread only.
        kill(getpid(), SIGTERM);
    }).detach();
    host.read_key(frame);
}

TEST(ScriptHostDeathTest, HoldWaitsForASignalAfterTheFinalShot) {
    TempDir dir;
    std::string end = shot_in(dir, "end.png");
    EXPECT_EXIT(hold_until_sigterm(end), testing::KilledBySignal(SIGTERM),
                "^held until " + std::to_string(SIGTERM) + "\n$");
    EXPECT_NO_THROW(load_shot(end));
}

// A signal that comes while the editor runs waits, blocked, for the next
// key, test for a key (the first in a millisecond) or pause: then the hook,
// then the end by the signal.
void signal_while_running(const std::function<void(ScriptHost&, Frame&)>& next) {
    Frame frame;
    ScriptHost host = host_for("ab");
    host.on_signal = [](int sig) { std::fprintf(stderr, "taken %d\n", sig); };
    // Blocking has to come before the raise, or SIGUSR1 would end the process at once without the
    // hook.
    tolu::host::block_ending_signals();
    // Takes 'a' and leaves 'b', so the script is not at its end when the call under test is made.
    host.read_key(frame); // none waiting: the key
    std::raise(SIGUSR1);
    next(host, frame);
    // Reached only if the call returns; the extra line, or an ordinary exit, then fails the death
    // test.
    std::fprintf(stderr, "not taken\n");
}

TEST(ScriptHostDeathTest, ASignalWhileRunningIsTakenAtTheNextCall) {
    const std::function<void(ScriptHost&, Frame&)> calls[] = {
        [](ScriptHost& h, Frame& f) { h.read_key(f); },
        [](ScriptHost& h, Frame& f) { h.key_waiting(f); },
        [](ScriptHost& h, Frame& f) { h.pause(f, 10); },
    };
    // Each call gets a child process of its own, since the signal ends it.
    for (const auto& next : calls)
        EXPECT_EXIT(signal_while_running(next), testing::KilledBySignal(SIGUSR1),
                    "^taken " + std::to_string(SIGUSR1) + "\n$");
}

// The print loop asks for a key before every two bytes: a signal is looked
// for at most once a millisecond then, and is still taken while it asks;
// the answer about the keys stays the script's, at every call.
void signal_while_printing() {
    Frame frame;
    ScriptHost host = host_for("ab");
    host.on_signal = [](int sig) { std::fprintf(stderr, "taken %d\n", sig); };
    tolu::host::block_ending_signals();
    if (!host.key_waiting(frame)) std::fprintf(stderr, "no key waiting\n");
    std::raise(SIGUSR1);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < give_up)
        if (!host.key_waiting(frame)) std::fprintf(stderr, "no key waiting\n");
    std::fprintf(stderr, "not taken\n");
}

TEST(ScriptHostDeathTest, ASignalIsTakenWhileThePrintLoopAsks) {
    EXPECT_EXIT(signal_while_printing(), testing::KilledBySignal(SIGUSR1),
                "^taken " + std::to_string(SIGUSR1) + "\n$");
}

} // namespace
