#include "rescue.h"

#include "files.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <unistd.h>

namespace tolu::host {

namespace {

constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int NFATAL = sizeof fatal / sizeof fatal[0];
struct sigaction before[NFATAL];

Unsaved watched;

// Two buffers for the path: one is written while the other is published, so
// that a crash in the middle of a change still finds a whole path.
constexpr std::size_t PATHMAX = 4096;
char paths[2][PATHMAX];
std::atomic<const char*> published{nullptr};

void put(const char* s, std::size_t n) {
    write_all(STDERR_FILENO, s, n);
}

// Writes the text out, with nothing but system calls.
void keep() {
    const char* base = published.load();
    if (!base || !watched.text || !*watched.text || !watched.size || !watched.saved) return;
    int size = *watched.size;
    if (size < 0) size = 0;
    if (size > watched.most) size = watched.most;
    if (*watched.saved || (size == 0 && !(watched.named && *watched.named))) return;

    std::size_t len = std::strlen(base);
    char name[PATHMAX + 8];
    std::memcpy(name, base, len + 1);
    int fd = -1;
    for (int i = 0; i < 1000 && fd < 0; ++i) {
        std::size_t at = len;
        if (i > 0) { // ".N"
            char digits[4];
            int n = 0;
            for (int v = i; v > 0; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
            name[at++] = '.';
            while (n > 0) name[at++] = digits[--n];
        }
        name[at] = 0;
        fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    const char lost[] = "tolu: the program failed; could not keep the unsaved text\n";
    if (fd < 0) {
        put(lost, sizeof lost - 1);
        return;
    }
    bool ok = write_all(fd, *watched.text, static_cast<std::size_t>(size)) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlink(name);
        put(lost, sizeof lost - 1);
        return;
    }
    const char kept[] = "tolu: the program failed; unsaved text kept in ";
    put(kept, sizeof kept - 1);
    put(name, std::strlen(name));
    put("\n", 1);
}

void on_crash(int sig) {
    static volatile std::sig_atomic_t once = 0;
    if (!once) {
        once = 1;
        int saved_errno = errno;
        keep();
        errno = saved_errno;
    }
    // Hand the signal to what handled it before, or to the default action:
    // it is delivered again when this handler returns (a fault repeats its
    // instruction; a raised signal was held back while this ran).
    for (int i = 0; i < NFATAL; ++i) {
        if (fatal[i] != sig) continue;
        struct sigaction old = before[i];
        if (!(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN) old.sa_handler = SIG_DFL;
        ::sigaction(sig, &old, nullptr);
    }
    ::raise(sig);
}

} // namespace

void keep_on_crash(const Unsaved& what) {
    watched = what;
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int i = 0; i < NFATAL; ++i) {
        struct sigaction sa {};
        sa.sa_handler = on_crash;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = 0;
        ::sigaction(fatal[i], &sa, &before[i]);
    }
}

void rescue_file(const std::string& path) {
    std::error_code ec;
    std::string full = std::filesystem::absolute(path, ec).string();
    if (ec || full.size() >= PATHMAX) full = path.size() < PATHMAX ? path : std::string();
    const char* now = published.load();
    char* next = now == paths[0] ? paths[1] : paths[0];
    std::memcpy(next, full.c_str(), full.size() + 1);
    published.store(next);
}

} // namespace tolu::host
