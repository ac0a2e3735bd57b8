// SPDX-License-Identifier: GPL-3.0-or-later
#include "run.h"

#include "font.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolu::e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Reads errno as it stands, so call it straight after the system call that failed.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Marks the descriptor -1 once closed, so a second close does nothing; pump and finish read a
// negative descriptor as a pipe that is done.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Every signal at its default action and none blocked, as a shell starts a
// program, whatever the test runner was started with: make, for one, starts
// its commands with the signals 32 and 33 ignored, which the C library's
// sigaction does not let a program change (hence the system call itself).
void default_signals() {
    // The structure as the kernel takes it for rt_sigaction, which is not the C library's struct
    // sigaction; the size of mask is passed along with the call.
    struct KernelAction {
        void (*handler)(int);
        unsigned long flags;
        void (*restorer)();
        unsigned long mask;
    };
    // SIGKILL and SIGSTOP are in the range too; the kernel refuses a change to them, which is why
    // the result is dropped.
    for (int sig = 1; sig < NSIG; ++sig) {
        const KernelAction plain{SIG_DFL, 0, nullptr, 0};
        (void)::syscall(SYS_rt_sigaction, sig, &plain, nullptr, sizeof plain.mask);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void child(const char* folder, const char* program, char* const argv[],
                        char* const envp[], int in, int out, int err, const RunOptions& options) {
    // The pipes were made close-on-exec, and dup2 leaves that flag off the copies: after execve
    // only 0, 1 and 2 remain, so the program holds no stray pipe end that would keep an end of
    // file from showing.
    if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    default_signals();
    // a test that ends the program with a fault wants no core file
    struct rlimit none {};
    ::setrlimit(RLIMIT_CORE, &none);
    // Set before the change of user, while the process still has the rights it started with. Soft
    // and hard limit are equal, so an unprivileged program cannot raise its own limit again.
    for (const auto& [resource, most] : options.limits) {
        struct rlimit l {};
        l.rlim_cur = l.rlim_max = static_cast<rlim_t>(most);
        if (::setrlimit(resource, &l) != 0) ::_exit(126);
    }
    // Groups first, user last: once setuid has given up root, setgroups and setgid would be
    // refused.
    if (options.as_user &&
        (::setgroups(0, nullptr) != 0 || ::setgid(options.gid) != 0 || ::setuid(options.uid) != 0))
        ::_exit(126);
    // Done as the new user, so that user needs search permission on the test folder.
    if (::chdir(folder) != 0) {
        const char msg[] = "run_script: cannot enter the test folder\n";
        (void)!::write(2, msg, sizeof msg - 1);
        ::_exit(126);
    }
    ::execve(program, argv, envp);
    const char msg[] = "run_script: cannot start tolu-script\n";
    (void)!::write(2, msg, sizeof msg - 1);
    ::_exit(127);
}

// Whether this user and group may read and run the file at path.
bool reachable(const std::string& path, uid_t uid, gid_t gid) {
    std::fflush(nullptr);
    // The change of user cannot be undone, so a child makes it and answers through its exit
    // status: 0 for yes, 1 for no, 2 when it could not become that user. Without the privilege to
    // call setgroups the answer is therefore no, even for the caller's own uid.
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(::access(path.c_str(), R_OK | X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    // A signal handler may interrupt the wait; only then is it repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A copy of the program that any user can run, made once per process and
// removed when it ends (by the process that made it, not by a child).
struct Copy {
    std::filesystem::path folder, program;
    pid_t maker = 0;
    ~Copy() {
        std::error_code ec;
        // A forked child that leaves through exit runs this destructor too; the process id keeps
        // it from deleting the folder its parent still uses.
        if (maker == ::getpid() && !folder.empty()) std::filesystem::remove_all(folder, ec);
    }
};
Copy copy;

const std::filesystem::path& copied_program() {
    // Set only after both the copy and its chmod succeeded, so an empty path means that there is
    // no usable copy.
    if (!copy.program.empty()) return copy.program;
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tolu-script-copy-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated buffer.
    // It creates the folder for its owner alone, hence the chmod that follows.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return copy.program;
    copy.folder = name.data();
    copy.maker = ::getpid();
    ::chmod(copy.folder.c_str(), 0755);
    std::filesystem::path program = copy.folder / "tolu-script";
    std::error_code ec;
    std::filesystem::copy_file(TOLU_SCRIPT_PROGRAM, program, ec);
    if (!ec && ::chmod(program.c_str(), 0755) == 0) copy.program = program;
    return copy.program;
}

// The program that uid can run: the built one, or the copy.
std::filesystem::path program_for(uid_t uid, gid_t gid) {
    if (reachable(TOLU_SCRIPT_PROGRAM, uid, gid)) return TOLU_SCRIPT_PROGRAM;
    const std::filesystem::path& p = copied_program();
    // The copy is tested as well, since the temporary folder itself may be closed to that user.
    return !p.empty() && reachable(p.string(), uid, gid) ? p : std::filesystem::path();
}

} // namespace

std::filesystem::path script_program() {
    return TOLU_SCRIPT_PROGRAM;
}

// Empty when the user can run the program, otherwise the reason in words, which the constructor of
// Running throws as its message.
std::string cannot_run_as(uid_t uid, gid_t gid) {
    if (!program_for(uid, gid).empty()) return {};
    return "user " + std::to_string(uid) + " can reach neither " + TOLU_SCRIPT_PROGRAM +
           " nor a copy of it in " + std::filesystem::temp_directory_path().string();
}

void copy_fonts(const TempDir& dir) {
    for (const char* font : {TOLU_FONT_FILE, TOLU_FONT_REF}) {
        std::filesystem::path from = font;
        std::error_code ec;
        std::filesystem::copy_file(from, dir / from.filename().string(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            throw std::runtime_error("cannot copy the built font " + from.string() + ": " +
                                     ec.message());
    }
}

void write_box_font(const TempDir& dir) {
    font::Font f;
    // Each glyph is a box: rows 0 and 9 have the eight high bits set (0xFF00), every other row
    // only the outer two of those eight (0x8100).
    for (auto& g : f.glyphs) {
        g.width = 8;
        for (std::size_t row = 0; row < g.rows.size(); ++row)
            g.rows[row] = row == 0 || row == 9 ? 0xFF00 : 0x8100;
    }
    // Every printable ASCII character but the space maps to itself, from slot 0 for 33 to slot 93
    // for 126.
    for (int c = 33; c <= 126; ++c) f.keys[static_cast<std::size_t>(c - 33)] = {c, c};
    dir.write("qzxmal1.fnt", font::fnt_bytes(f));
    dir.write("qzxmal1.ref", font::ref_bytes(f));
}

Running::Running(const std::string& script, const TempDir& dir, std::vector<std::string> args,
                 const RunOptions& options)
    : dir_(dir), input_(script), keep_input_open_(options.keep_input_open),
      deadline_(steady_clock::now() + options.timeout) {
    if (options.copy_fonts) copy_fonts(dir);
    // A script the program does not read (it stopped early) must not kill us.
    std::signal(SIGPIPE, SIG_IGN);

    std::string program =
        (options.as_user ? program_for(options.uid, options.gid) : script_program()).string();
    if (program.empty()) throw std::runtime_error(cannot_run_as(options.uid, options.gid));
    args.insert(args.begin(), program);
    // The pointers lead into the strings of args, so the program's name had to be inserted first:
    // a later insertion could move the strings. The same holds for vars and envp. Building both
    // before the fork also spares the child any allocation.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string folder = dir.path().string();
    // the environment, with the options' variables in place of their namesakes;
    // a printer chosen where the tests run is not theirs (they print to tolu.prn)
    std::vector<std::string> vars;
    // Only inherited variables are filtered: with "A=2" in the options an inherited "A=1" is
    // dropped, and a TOLU_PRINTER given in the options still reaches the program.
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        std::string name = v.substr(0, v.find('='));
        bool replaced = std::any_of(options.env.begin(), options.env.end(), [&](const auto& o) {
            return o.substr(0, o.find('=')) == name;
        });
        if (!replaced && name != "TOLU_PRINTER") vars.push_back(v);
    }
    vars.insert(vars.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (std::string& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec also keeps these ends out of programs started by other Running objects; an
    // inherited write end would hold back the end of file here.
    if (::pipe2(in, O_CLOEXEC) != 0) fail("pipe");
    if (::pipe2(out, O_CLOEXEC) != 0) fail("pipe");
    if (::pipe2(err, O_CLOEXEC) != 0) fail("pipe");
    pid_ = ::fork();
    if (pid_ < 0) fail("fork");
    if (pid_ == 0)
        child(folder.c_str(), program.c_str(), argv.data(), envp.data(), in[0], out[1], err[1],
              options);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_ = out[0];
    err_ = err[0];
    ::fcntl(in_, F_SETFL, O_NONBLOCK);
    // what the pipe takes at once goes now: the program starts while the
    // test goes on with others
    ssize_t w = input_.empty() ? 0 : ::write(in_, input_.data(), input_.size());
    // A full pipe takes only part, or nothing with an error; pump sends the rest from written_ on.
    if (w > 0) written_ = static_cast<std::size_t>(w);
    if (written_ == input_.size() && !keep_input_open_) close_fd(in_);
}

// After finish pid_ is -1 and only the descriptors are looked at. Otherwise the program is killed
// and collected, so a test that throws leaves no process behind.
Running::~Running() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
}

// One round of traffic: waits up to timeout_ms for a pipe to be ready, then does at most one write
// or read on each. Both wait_until and finish call it repeatedly, so the program never stalls on a
// full output pipe while they wait.
void Running::pump(int timeout_ms) {
    pollfd fds[3];
    int n = 0;
    // Polled only while input is left: an open pipe with room is ready at once, and the callers'
    // loops would spin.
    if (in_ >= 0 && written_ < input_.size()) fds[n++] = {in_, POLLOUT, 0};
    if (out_ >= 0) fds[n++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[n++] = {err_, POLLIN, 0};
    if (n == 0) {
        if (timeout_ms > 0) ::usleep(static_cast<useconds_t>(std::min(timeout_ms, 10)) * 1000);
        return;
    }
    if (::poll(fds, static_cast<nfds_t>(n), timeout_ms) < 0) {
        if (errno == EINTR) return;
        fail("poll");
    }
    for (int i = 0; i < n; ++i) {
        // A hang-up or error counts as well, so that the read or write below meets it and closes
        // the descriptor.
        if (!fds[i].revents) continue;
        if (fds[i].fd == in_) {
            ssize_t w = ::write(in_, input_.data() + written_, input_.size() - written_);
            if (w > 0) written_ += static_cast<std::size_t>(w);
            // A program that no longer reads gives EPIPE here: the rest of the script is dropped
            // and the run goes on.
            if ((w < 0 && errno != EAGAIN && errno != EINTR) ||
                (written_ == input_.size() && !keep_input_open_))
                close_fd(in_);
        } else {
            int& fd = fds[i].fd == out_ ? out_ : err_;
            std::string& into = fds[i].fd == out_ ? run_.out : run_.err;
            char buf[65536];
            ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0)
                into.append(buf, static_cast<std::size_t>(r));
            else if (r == 0 || (errno != EAGAIN && errno != EINTR))
                close_fd(fd);
        }
    }
}

bool Running::wait_until(const std::function<bool()>& ready, milliseconds within) {
    // The earlier limit wins: with 3 s left of the run's timeout, a wait of 5 s ends after 3 s.
    auto until = std::min(deadline_, steady_clock::now() + within);
    while (!ready()) {
        auto left = std::chrono::duration_cast<milliseconds>(until - steady_clock::now());
        if (left.count() <= 0) return false;
        pump(static_cast<int>(std::min<long long>(left.count(), 10)));
    }
    return true;
}

bool Running::wait_for_file(const std::string& name, milliseconds within) {
    return wait_until([&] { return dir_.exists(name); }, within);
}

void Running::send(int sig) {
    // The check matters after finish: kill with -1 would signal every process it may reach.
    if (pid_ > 0) ::kill(pid_, sig);
}

bool Running::ended() const {
    if (pid_ <= 0) return true;
    // Zeroed because waitid also succeeds when the program is still running, leaving si_pid 0.
    // WNOWAIT leaves the exit status for finish to collect.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
}

// Runs until the program is collected and both output pipes are at their end, or the deadline
// passes. A later call returns the same result.
Run Running::finish() {
    if (pid_ <= 0) return run_;
    int wstatus = 0;
    bool reaped = false;
    for (;;) {
        if (!reaped && ::waitpid(pid_, &wstatus, WNOHANG) == pid_) reaped = true;
        // Output may still sit in the pipes after the exit, so the exit alone does not end the
        // loop.
        if (reaped && out_ < 0 && err_ < 0) break;
        if (steady_clock::now() >= deadline_) {
            if (!reaped) {
                // Only a program that still runs at the deadline counts as timed out; it then also
                // reports SIGKILL as its signal.
                run_.timed_out = true;
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &wstatus, 0);
            }
            break; // a reaped process whose pipes stay open: a grandchild holds them
        }
        pump(10);
    }
    pid_ = -1;
    close_fd(in_);
    close_fd(out_);
    close_fd(err_);
    if (WIFEXITED(wstatus)) {
        run_.status = WEXITSTATUS(wstatus);
    } else if (WIFSIGNALED(wstatus)) {
        run_.status = -1;
        run_.signal = WTERMSIG(wstatus);
    }
    return run_;
}

Run run_script(const std::string& script, const TempDir& dir, std::vector<std::string> args,
               const RunOptions& options) {
    Running running(script, dir, std::move(args), options);
    return running.finish();
}

} // namespace tolu::e2e
