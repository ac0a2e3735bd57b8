// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built tolu-script on a key script in a temporary folder, as a
// separate process, and collects what it left behind.
#pragma once

#include "temp_dir.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace tolu::e2e {

// Inside a TEST body the name Run means testing::Test::Run: write
// tolu::e2e::Run there, or auto.
struct Run {
    int status = -1;        // exit status; -1 when a signal ended the process
    int signal = 0;         // the signal that ended it, else 0
    bool timed_out = false; // it was killed for running too long
    std::string out;        // standard output
    std::string err;        // standard error
};

struct RunOptions {
    bool copy_fonts = true;                   // copy the built font files into the folder first
    std::chrono::milliseconds timeout{30000}; // then SIGKILL, and timed_out
    std::vector<std::string> env;             // "NAME=value", in place of NAME's value
    // Resource limits for the program (RLIMIT_FSIZE, ...): soft and hard.
    std::vector<std::pair<int, unsigned long long>> limits;
    // Standard input stays open once the script is written (until finish):
    // the program waits for more.
    bool keep_input_open = false;
    // Run as this user and group (a test running as root), no other groups;
    // the program as cannot_run_as finds it.
    bool as_user = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

// Copies the built font files (qzxmal1.fnt, qzxmal1.ref) into dir.
void copy_fonts(const TempDir& dir);

// Writes a stand-in font into dir for tests that need text drawn but not its
// letterforms: every glyph an 8 x 10 box outline, code c is glyph c in both
// languages.
void write_box_font(const TempDir& dir);

// The built tolu-script program.
std::filesystem::path script_program();

// Why the program cannot be run as this user and group ("": it can). A run
// as another user (RunOptions::as_user) takes the built program where that
// user can reach it, else a copy of it in the temporary folder (a build in a
// folder of root's own, mode 700, is out of their reach); a test skips with
// this reason where even that cannot be had.
std::string cannot_run_as(uid_t uid, gid_t gid);

// A tolu-script process that is still running: for tests that act while it
// runs (send a signal once it holds at the end of its script).
class Running {
  public:
    Running(const std::string& script, const TempDir& dir, std::vector<std::string> args,
            const RunOptions& options = {});
    ~Running(); // kills the process if it was not finished
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Collects output until ready() is true or the time is up; false then.
    bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds within);
    // Until a file appears in the folder (tolu-script's shots appear whole).
    bool wait_for_file(const std::string& name, std::chrono::milliseconds within);
    void send(int signal);
    // True once the process has ended (it is not collected until finish).
    bool ended() const;
    // Collects the rest of the output and waits for the end (or the timeout).
    Run finish();

    pid_t pid() const { return pid_; }
    const Run& so_far() const { return run_; }

  private:
    void pump(int timeout_ms);

    const TempDir& dir_;
    std::string input_;
    std::size_t written_ = 0;
    int in_ = -1, out_ = -1, err_ = -1;
    bool keep_input_open_ = false;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    Run run_;
};

// Runs tolu-script [args] in dir with script on standard input.
Run run_script(const std::string& script, const TempDir& dir, std::vector<std::string> args = {},
               const RunOptions& options = {});

} // namespace tolu::e2e
