// SPDX-License-Identifier: GPL-3.0-or-later
#include "as_user.h"

#include <cerrno>
#include <cstdio>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolu::test {

// Forks a child that gives up root before calling the test's work and passes the result back as
// its exit status; the effective uid decides whether there is root to give up.
bool running_as_root() {
    return ::geteuid() == 0;
}

int as_ordinary_user(const std::function<int()>& work, const std::vector<gid_t>& groups) {
    // Pending stdio output would otherwise be copied into the child and printed twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = cannot_drop_root;
        if (running_as_root()) {
            std::vector<gid_t> all = groups;
            all.push_back(ordinary_gid);
            // Groups and gid go first, since setuid takes away the right to change them; the final
            // setuid(0) has to fail.
            if (::setgroups(all.size(), all.data()) != 0 || ::setgid(ordinary_gid) != 0 ||
                ::setuid(ordinary_uid) != 0 || ::geteuid() == 0 || ::setuid(0) == 0)
                ::_exit(cannot_drop_root);
        }
        try {
            code = work();
        } catch (...) {
            code = 99;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    // Exit keeps eight bits, so work returning 256 reads as 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ordinary_user_runs_the_build() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return false;
    // A failed drop gives 77, which also counts as no.
    return as_ordinary_user([&self] { return ::access(self.c_str(), X_OK) == 0 ? 0 : 1; }) == 0;
}

void give_to_ordinary_user(const std::filesystem::path& dir) {
    if (running_as_root()) (void)::chown(dir.c_str(), ordinary_uid, ordinary_gid);
}

} // namespace tolu::test
