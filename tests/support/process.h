// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a program as a child process with the signals at their defaults (a
// shell would leave SIGINT and SIGQUIT ignored in a background job), for tests
// that signal a tool while it works, or give it a closed pipe or a file size
// limit. Header only: the suites that use it need nothing else linked.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tolu::test {

struct ProcessOptions {
    std::filesystem::path dir;      // the working folder
    std::string in = "/dev/null";   // standard input
    int out = -1;                   // standard output, else /dev/null
    long long file_size_limit = -1; // RLIMIT_FSIZE in bytes, when not -1
};

struct Ended {
    int status = -1; // the exit status; -1 when a signal ended it
    int signal = 0;  // the signal that ended it
    bool timed_out = false;
    std::string err; // standard error
};

class Process {
  public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const ProcessOptions& options)
        : dir_(options.dir) {
        std::vector<std::string> all = {program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const std::string dir = dir_.string();
        // Standard error through a pipe, out of the file size limit's reach.
        int err[2] = {-1, -1};
        if (::pipe2(err, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ != 0) {
            ::close(err[1]);
            reader_ = std::thread([this, fd = err[0]] {
                char buffer[4096];
                for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                    err_.append(buffer, static_cast<std::size_t>(n));
                ::close(fd);
            });
            return;
        }
        // The child: only calls that are safe after fork, then the program.
        for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct rlimit no_core = {0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        if (options.file_size_limit >= 0) {
            auto limit = static_cast<rlim_t>(options.file_size_limit);
            struct rlimit fsize = {limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &fsize);
        }
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        int in = ::open(options.in.c_str(), O_RDONLY);
        int out = options.out >= 0 ? options.out : ::open("/dev/null", O_WRONLY);
        if (in < 0 || out < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err[1], 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ~Process() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable()) reader_.join();
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void send(int sig) const { ::kill(pid_, sig); }

    // Until ready() holds, the process ends or the time is up; whether ready() held.
    bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds within) const {
        auto deadline = std::chrono::steady_clock::now() + within;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ready()) return true;
            // Ended (not collected yet): nothing more will come.
            siginfo_t info{};
            ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT);
            if (info.si_pid == pid_) return ready();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    Ended wait(std::chrono::milliseconds within = std::chrono::milliseconds(120000)) {
        Ended e;
        auto deadline = std::chrono::steady_clock::now() + within;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                e.timed_out = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reaped_ = true;
        if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
        if (reader_.joinable()) reader_.join();
        e.err = err_;
        return e;
    }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    std::thread reader_;
    std::string err_;
};

// A pipe whose reading end is closed: writing to it fails (EPIPE, or SIGPIPE).
struct ClosedPipe {
    int write_end = -1;
    ClosedPipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            ::close(fds[0]);
            write_end = fds[1];
        }
    }
    ~ClosedPipe() {
        if (write_end >= 0) ::close(write_end);
    }
    ClosedPipe(const ClosedPipe&) = delete;
    ClosedPipe& operator=(const ClosedPipe&) = delete;
};

} // namespace tolu::test
