#include "rescue.h"

#include "io/files.h"
#include "io/state.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolu::host {

namespace {

constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int NFATAL = sizeof fatal / sizeof fatal[0];
struct sigaction before[NFATAL];

Unsaved watched;

// Two buffers for the path: one is written while the other is published, so
// that a crash in the middle of a change still finds a whole path.
constexpr std::size_t PATHMAX = 4096;
char paths[2][PATHMAX];
std::atomic<const char*> published{nullptr};

// The other places, as folders: the state folder, then the temporary one.
char statedir[PATHMAX];
char tempdir[PATHMAX];

void put(const char* s) {
    io::write_all(STDERR_FILENO, s, std::strlen(s));
}

// Writes the n bytes to a new file: base, or base with ".N" added; the name
// used is left in name. False when the folder takes no new file, or not the
// whole text (the file is then removed).
bool write_new(const char* base, const char* text, std::size_t n, char* name) {
    std::size_t len = std::strlen(base);
    if (len + 8 > PATHMAX) return false;
    std::memcpy(name, base, len + 1);
    int fd = -1;
    for (int i = 0; i < 1000 && fd < 0; ++i) {
        std::size_t at = len;
        if (i > 0) { // ".N"
            char digits[4];
            int k = 0;
            for (int v = i; v > 0; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
            name[at++] = '.';
            while (k > 0) name[at++] = digits[--k];
        }
        name[at] = 0;
        do fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = io::write_all(fd, text, n) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) ::unlink(name);
    return ok;
}

// dir + "/" + the last part of path.
bool beside(const char* dir, const char* path, char* out) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    std::size_t d = std::strlen(dir), b = std::strlen(base);
    if (d == 0 || b == 0 || d + 1 + b + 1 > PATHMAX) return false;
    std::memcpy(out, dir, d);
    out[d] = '/';
    std::memcpy(out + d + 1, base, b + 1);
    return true;
}

void on_crash(int sig) {
    static volatile std::sig_atomic_t once = 0;
    if (!once) {
        once = 1;
        int saved_errno = errno;
        keep_unsaved(true);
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

void copy_path(char* to, const std::string& from) {
    if (from.size() < PATHMAX)
        std::memcpy(to, from.c_str(), from.size() + 1);
    else
        to[0] = 0;
}

// A stack of the handler's own, for the thread that runs the editor: a
// crash that is a stack overflow has no stack left to run a handler on.
// One that a sanitizer set up stays when it is as large. (The browser has
// no signals.)
#ifndef __EMSCRIPTEN__
constexpr std::size_t ALTSTACK = 256 * 1024;
alignas(64) char altstack[ALTSTACK];

void handler_stack() {
    stack_t now{};
    if (::sigaltstack(nullptr, &now) == 0 && !(now.ss_flags & SS_DISABLE) &&
        now.ss_size >= ALTSTACK)
        return;
    stack_t own{};
    own.ss_sp = altstack;
    own.ss_size = ALTSTACK;
    ::sigaltstack(&own, nullptr);
}
#else
void handler_stack() {}
#endif

} // namespace

void keep_on_crash(const Unsaved& what) {
    watched = what;
    rescue_places();
    static bool installed = false;
    if (installed) return;
    installed = true;
    handler_stack();
    for (int i = 0; i < NFATAL; ++i) {
        struct sigaction sa {};
        sa.sa_handler = on_crash;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_ONSTACK;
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

void rescue_places() {
    copy_path(statedir, io::state_path());
    copy_path(tempdir, io::temp_path());
}

bool unsaved() {
    if (!watched.text || !*watched.text || !watched.size || !watched.saved) return false;
    return !*watched.saved && (*watched.size > 0 || (watched.named && *watched.named));
}

Kept keep_unsaved(bool crashed) {
    const char* path = published.load();
    if (!path || !*path || !unsaved()) return Kept::nothing;
    int size = *watched.size;
    if (size < 0) size = 0;
    if (size > watched.most) size = watched.most;

    const char* text = *watched.text;
    const std::size_t n = static_cast<std::size_t>(size);
    const char* intro = crashed ? "tolu: the program failed; " : "tolu: ";
    char name[PATHMAX + 8];
    char other[PATHMAX];
    bool kept = write_new(path, text, n, name);
    const char* places[] = {statedir, tempdir, std::strcmp(tempdir, "/tmp") ? "/tmp" : ""};
    for (const char* dir : places) {
        if (kept || !beside(dir, path, other)) continue;
        if (dir == statedir) io::make_folders(statedir);
        kept = write_new(other, text, n, name);
    }
    put(intro);
    if (!kept) {
        put("could not keep the unsaved text\n");
        return Kept::lost;
    }
    put("unsaved text kept in ");
    put(name);
    if (std::strncmp(name, path, std::strlen(path)) != 0)
        put(" (the document's folder did not take it)");
    put("\n");
    return Kept::kept;
}

} // namespace tolu::host
