// SPDX-License-Identifier: GPL-3.0-or-later
#include "rescue.h"

#include "format.h"
#include "io/files.h"
#include "io/state.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

namespace tolu::host {

namespace {

constexpr int fatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int NFATAL = sizeof fatal / sizeof fatal[0];
struct sigaction before[NFATAL];

Unsaved watched;

constexpr std::size_t PATHMAX = 4096;               // a path the system takes, with its end
constexpr std::size_t NAMEMAX = 256;                // a name in a folder, with its end
constexpr std::size_t SHOWNMAX = PATHMAX + NAMEMAX; // a folder and a name, for the messages

void put(const char* s) {
    io::write_all(STDERR_FILENO, s, std::strlen(s));
}

// ---- names ---------------------------------------------------------------

const char alnum[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// n random letters or digits: from the system's random source, else (it
// refuses) from the clock and the process.
void random_letters(char* out, std::size_t n) {
    unsigned char bytes[16] = {};
    if (n > sizeof bytes) n = sizeof bytes;
    if (::getentropy(bytes, n) != 0) {
        static std::uint64_t count = 0;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                          (static_cast<std::uint64_t>(::getpid()) << 12) ^ ++count;
        for (std::size_t i = 0; i < n; ++i) { // splitmix64
            x += 0x9E3779B97F4A7C15ull;
            std::uint64_t z = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            bytes[i] = static_cast<unsigned char>(z ^ (z >> 31));
        }
    }
    for (std::size_t i = 0; i < n; ++i) out[i] = alnum[bytes[i] % (sizeof alnum - 1)];
}

// name (len bytes) into out, or when it and `extra` more bytes pass limit,
// as much of its start as fits (whole UTF-8 characters), "~" and eight hex
// digits of a hash of all of it: the way a save's temporaries are shortened
// (io::temporary_name). Returns the length written (no end).
std::size_t fit(char* out, const char* name, std::size_t len, std::size_t extra,
                std::size_t limit) {
    if (len + extra <= limit) {
        std::memcpy(out, name, len);
        return len;
    }
    std::uint32_t h = 2166136261u; // FNV-1a
    for (std::size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    std::size_t keep = limit > extra + 9 ? limit - extra - 9 : 0;
    if (keep > len) keep = len;
    while (keep > 0 && keep < len && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    std::memcpy(out, name, keep);
    out[keep] = '~';
    for (int i = 0; i < 8; ++i) out[keep + 1 + i] = "0123456789abcdef"[(h >> (28 - 4 * i)) & 15];
    return keep + 9;
}

// The n-th name the text may take for the stem ("letter.tlu") and suffix
// (".save"): 0 the plain one, 1..999 with ".N", from 1000 on with "." and
// eight random letters or digits. True when the stem had to be shortened.
constexpr int NUMBERED = 1000;
constexpr int RANDOM_TRIES = 100;
bool candidate(char* out, const char* stem, std::size_t stemlen, const char* suffix, int n,
               std::size_t limit) {
    char tail[16];
    std::size_t t = 0;
    if (n > 0 && n < NUMBERED) {
        char digits[4];
        int k = 0;
        for (int v = n; v > 0; v /= 10) digits[k++] = static_cast<char>('0' + v % 10);
        tail[t++] = '.';
        while (k > 0) tail[t++] = digits[--k];
    } else if (n >= NUMBERED) {
        tail[t++] = '.';
        random_letters(tail + t, 8);
        t += 8;
    }
    std::size_t s = std::strlen(suffix);
    std::size_t at = fit(out, stem, stemlen, s + t, limit);
    std::memcpy(out + at, suffix, s);
    std::memcpy(out + at + s, tail, t);
    out[at + s + t] = 0;
    return at != stemlen || std::memcmp(out, stem, stemlen) != 0;
}

// A temporary for name, as the save names its own: ".<name>.tolu-save-"
// and six random letters or digits.
void temporary(char* out, const char* name, std::size_t limit) {
    constexpr char tag[] = ".tolu-save-";
    constexpr std::size_t TAG = sizeof tag - 1, UNIQUE = 6;
    out[0] = '.';
    std::size_t at = 1 + fit(out + 1, name, std::strlen(name), 1 + TAG + UNIQUE, limit);
    std::memcpy(out + at, tag, TAG);
    random_letters(out + at + TAG, UNIQUE);
    out[at + TAG + UNIQUE] = 0;
}

std::size_t name_limit(int dir) {
    long max = ::fpathconf(dir, _PC_NAME_MAX);
    if (max <= 0) max = 255;
    return std::min(static_cast<std::size_t>(max), NAMEMAX - 1);
}

// ---- the document and the other places ---------------------------------------

// Where the rescue file is: its folder (open), how to name it, and the
// name of the rescue file there split as stem ("letter.tlu") and suffix
// (".save"). Two of them: one is written while the other is published, so
// that a crash in the middle of a change still finds a whole one.
struct Document {
    int dir = -1;
    char folder[PATHMAX] = ""; // the folder as the messages name it
    char given[PATHMAX] = "";  // and as it was given (to open it again)
    char stem[PATHMAX] = "";
    std::size_t stemlen = 0;
    char suffix[16] = "";
};
Document documents[2];
std::atomic<const Document*> document_now{nullptr};

// The other places, as folders: the state folder, then the temporary one.
char statedir[PATHMAX];
char tempdir[PATHMAX];
bool proc_fds = false; // /proc/self/fd names the open files (to name an unnamed one)

void copy_path(char* to, const std::string& from) {
    if (from.size() < PATHMAX)
        std::memcpy(to, from.c_str(), from.size() + 1);
    else
        to[0] = 0;
}

int open_folder(const char* path) {
    int fd;
    do fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
#ifdef O_PATH
    // a folder this user may write and search but not read
    if (fd < 0 && errno == EACCES) fd = ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

// ---- files written whole --------------------------------------------------

// A file being made in a folder: its descriptor, and its temporary name
// there ("" while it has none: an unnamed file).
struct Whole {
    int fd = -1;
    char temp[NAMEMAX] = "";
};

void proc_path(char* out, int fd) {
    constexpr char lead[] = "/proc/self/fd/";
    std::memcpy(out, lead, sizeof lead - 1);
    char digits[12];
    int k = 0;
    for (unsigned v = static_cast<unsigned>(fd); k == 0 || v > 0; v /= 10)
        digits[k++] = static_cast<char>('0' + v % 10);
    std::size_t at = sizeof lead - 1;
    while (k > 0) out[at++] = digits[--k];
    out[at] = 0;
}

void discard(int dir, Whole& w) {
    if (w.fd >= 0) ::close(w.fd);
    if (w.temp[0]) ::unlinkat(dir, w.temp, 0);
    w = Whole{};
}

// The text in a new file in the folder dir, flushed to the disk, with no
// name yet: an unnamed file where the file system makes them (gone with the
// process if it dies before the file has a name), else a temporary of
// `name`. False when the folder takes no new file, or not the whole text.
bool make_whole(int dir, const char* name, const char* text, std::size_t n, Whole& w) {
    w = Whole{};
#if defined(__linux__) && defined(O_TMPFILE)
    if (proc_fds) {
        do w.fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        while (w.fd < 0 && errno == EINTR);
    }
#endif
    if (w.fd < 0) {
        std::size_t limit = name_limit(dir);
        for (int tries = 0; tries < 100 && w.fd < 0; ++tries) {
            temporary(w.temp, name, limit);
            do
                w.fd = ::openat(dir, w.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                0600);
            while (w.fd < 0 && errno == EINTR);
            if (w.fd < 0 && errno != EEXIST) break;
        }
        if (w.fd < 0) {
            w.temp[0] = 0;
            return false;
        }
    }
    if (io::write_all(w.fd, text, n) && ::fsync(w.fd) == 0) return true;
    discard(dir, w);
    return false;
}

// Gives the whole file the name `name`, only where the folder has no file
// of that name: 0, or the error (EEXIST: the name is taken).
int name_new(int dir, Whole& w, const char* name) {
    if (!w.temp[0]) {
        char proc[40];
        proc_path(proc, w.fd);
        return ::linkat(AT_FDCWD, proc, dir, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned NOREPLACE = 1; // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, dir, w.temp, dir, name, NOREPLACE) == 0) {
        w.temp[0] = 0;
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::linkat(dir, w.temp, dir, name, 0) == 0) {
        ::unlinkat(dir, w.temp, 0);
        w.temp[0] = 0;
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP) return errno;
    // a file system without links (FAT): a rename where the name is free
    struct stat st;
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(dir, w.temp, dir, name) != 0) return errno;
    w.temp[0] = 0;
    return 0;
}

// Puts the whole file in the place of the file named `name`.
int name_over(int dir, Whole& w, const char* name) {
    if (!w.temp[0]) { // an unnamed file gets a temporary name first
        std::size_t limit = name_limit(dir);
        char proc[40];
        proc_path(proc, w.fd);
        for (int tries = 0; tries < 100; ++tries) {
            temporary(w.temp, name, limit);
            if (::linkat(AT_FDCWD, proc, dir, w.temp, AT_SYMLINK_FOLLOW) == 0) break;
            int e = errno;
            w.temp[0] = 0;
            if (e != EEXIST) return e;
        }
        if (!w.temp[0]) return EEXIST;
    }
    if (::renameat(dir, w.temp, dir, name) != 0) return errno;
    w.temp[0] = 0;
    return 0;
}

// ---- the kept copy ------------------------------------------------------------

// The copy this process keeps: its folder (a descriptor of its own), its
// name there, and the file it last wrote (another file of that name is
// never written over or removed: the user may have taken the copy away).
struct Copy {
    int dir = -1;
    char name[NAMEMAX] = "";
    char shown[SHOWNMAX] = "";
    dev_t dev = 0;
    ino_t ino = 0;
    bool beside = false;  // in the document's folder
    int nth = 0;          // which of the names (see candidate)
    bool shorter = false; // the document's name shortened in it
};
Copy copies[2];
std::atomic<Copy*> copy_now{nullptr};
bool said_lost = false;

bool still_ours(const Copy& c) {
    struct stat st;
    return ::fstatat(c.dir, c.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == c.dev &&
           st.st_ino == c.ino;
}

void note_file(Copy& c, int fd) {
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        c.dev = st.st_dev;
        c.ino = st.st_ino;
    }
}

void join(char* out, const char* folder, const char* name) {
    std::size_t f = std::strlen(folder), n = std::strlen(name);
    if (f + 1 + n + 1 > SHOWNMAX) f = SHOWNMAX - n - 2;
    std::memcpy(out, folder, f);
    out[f] = '/';
    std::memcpy(out + f + 1, name, n + 1);
}

// Writes the text over the copy c (still the file it wrote last).
bool rewrite(Copy& c, const char* text, std::size_t n) {
    if (c.dir < 0 || !still_ours(c)) return false;
    Whole w;
    if (!make_whole(c.dir, c.name, text, n, w)) return false;
    if (name_over(c.dir, w, c.name) != 0) {
        discard(c.dir, w);
        return false;
    }
    ::fsync(c.dir); // the name too, on the disk (a folder opened for its path only refuses)
    note_file(c, w.fd);
    ::close(w.fd);
    return true;
}

// A new file of the text under the first name free in the first place that
// takes it: the document's folder, the state folder, the temporary folder,
// /tmp. The copy is filled in; false when no place took it.
bool make_copy(const char* text, std::size_t n, Copy& c) {
    const Document* d = document_now.load();
    if (!d) return false;
    const char* places[] = {d->folder, statedir, tempdir,
                            std::strcmp(tempdir, "/tmp") ? "/tmp" : ""};
    for (const char* place : places) {
        if (!place[0]) continue;
        bool beside = place == d->folder;
        int dir = -1;
        if (beside) {
            dir = d->dir >= 0 ? ::fcntl(d->dir, F_DUPFD_CLOEXEC, 0) : open_folder(d->given);
        } else {
            if (place == statedir) io::make_folders(statedir);
            dir = open_folder(place);
        }
        if (dir < 0) continue;
        std::size_t limit = name_limit(dir);
        char name[NAMEMAX];
        candidate(name, d->stem, d->stemlen, d->suffix, 0, limit);
        Whole w;
        if (!make_whole(dir, name, text, n, w)) {
            ::close(dir);
            continue;
        }
        for (int nth = 0; nth < NUMBERED + RANDOM_TRIES; ++nth) {
            bool shorter = candidate(name, d->stem, d->stemlen, d->suffix, nth, limit);
            int e = name_new(dir, w, name);
            if (e == EEXIST) continue;
            if (e != 0) break;
            ::fsync(dir);
            c.dir = dir;
            std::memcpy(c.name, name, std::strlen(name) + 1);
            join(c.shown, place, name);
            note_file(c, w.fd);
            c.beside = beside;
            c.nth = nth;
            c.shorter = shorter;
            ::close(w.fd);
            return true;
        }
        discard(dir, w);
        ::close(dir);
    }
    return false;
}

Copy& spare_copy() {
    return copy_now.load() == &copies[0] ? copies[1] : copies[0];
}

// A copy c made anew replaces the one there was, which goes.
void publish(Copy& c) {
    Copy* old = copy_now.exchange(&c);
    if (!old) return;
    if (old->dir >= 0) {
        if (still_ours(*old)) ::unlinkat(old->dir, old->name, 0);
        ::close(old->dir);
    }
    old->dir = -1;
}

// Why a copy is not where the rescue file would be.
void put_reason(const Copy& c) {
    if (!c.beside) put(" (the document's folder did not take it)");
    if (c.nth >= NUMBERED) put(" (the plain names were taken)");
    if (c.shorter) put(" (the document's name shortened to fit)");
}

// ---- crashes -----------------------------------------------------------------------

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
    namespace fs = std::filesystem;
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
                         : slash == 0               ? "/"
                                                    : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::error_code ec;
    std::string shown = fs::absolute(folder, ec).lexically_normal().string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    if (ec || shown.size() >= PATHMAX) shown = folder;

    const Document* now = document_now.load();
    Document& next = now == &documents[0] ? documents[1] : documents[0];
    next.dir = folder.size() < PATHMAX ? open_folder(folder.c_str()) : -1;
    copy_path(next.given, folder);
    copy_path(next.folder, shown);
    std::size_t s = std::strlen(RESCUE);
    bool ends = base.size() >= s && base.compare(base.size() - s, s, RESCUE) == 0;
    std::string stem = ends ? base.substr(0, base.size() - s) : base;
    copy_path(next.stem, stem);
    next.stemlen = std::strlen(next.stem);
    std::memcpy(next.suffix, ends ? RESCUE : "", ends ? s + 1 : 1);
    document_now.store(&next);
    if (now && now->dir >= 0) ::close(now->dir);
    if (now) const_cast<Document*>(now)->dir = -1;
}

void rescue_places() {
    copy_path(statedir, io::state_path());
    copy_path(tempdir, io::temp_path());
    proc_fds = ::access("/proc/self/fd", X_OK) == 0;
}

bool unsaved() {
    if (!watched.text || !*watched.text || !watched.size || !watched.saved) return false;
    return !*watched.saved && (*watched.size > 0 || (watched.named && *watched.named));
}

std::string_view text_now() {
    if (!watched.text || !*watched.text || !watched.size) return {};
    int size = std::clamp(*watched.size, 0, watched.most);
    return {*watched.text, static_cast<std::size_t>(size)};
}

TextMark text_mark() {
    return {watched.size ? *watched.size : -1, watched.edits ? *watched.edits : -1};
}

Kept keep_unsaved(bool crashed) {
    if (!document_now.load() || !unsaved()) return Kept::nothing;
    std::string_view text = text_now();
    const char* intro = crashed ? "tolu: the program failed; " : "tolu: ";
    Copy* c = copy_now.load();
    bool kept = c && rewrite(*c, text.data(), text.size());
    if (!kept) {
        Copy& fresh = spare_copy();
        kept = make_copy(text.data(), text.size(), fresh);
        if (kept) {
            publish(fresh);
            c = &fresh;
        }
    }
    put(intro);
    if (!kept) {
        put("could not keep the unsaved text\n");
        return Kept::lost;
    }
    put("unsaved text kept in ");
    put(c->shown);
    put_reason(*c);
    put("\n");
    return Kept::kept;
}

Kept keep_copy() {
    if (!unsaved()) {
        drop_copy();
        return Kept::nothing;
    }
    std::string_view text = text_now();
    if (Copy* c = copy_now.load(); c && rewrite(*c, text.data(), text.size())) return Kept::kept;
    Copy& fresh = spare_copy();
    if (!make_copy(text.data(), text.size(), fresh)) {
        if (!said_lost) put("tolu: no folder takes a copy of the unsaved text\n");
        said_lost = true;
        return Kept::lost;
    }
    said_lost = false;
    publish(fresh);
    if (!fresh.beside || fresh.nth >= NUMBERED || fresh.shorter) {
        put("tolu: a copy of the unsaved text is kept in ");
        put(fresh.shown);
        put_reason(fresh);
        put("\n");
    }
    return Kept::kept;
}

void drop_copy() {
    Copy* c = copy_now.exchange(nullptr);
    if (!c) return;
    if (c->dir >= 0) {
        if (still_ours(*c)) {
            ::unlinkat(c->dir, c->name, 0);
            ::fsync(c->dir);
        }
        ::close(c->dir);
    }
    c->dir = -1;
}

bool has_copy() {
    return copy_now.load() != nullptr;
}

std::vector<KeptFile> kept_for(const std::string& document) {
    namespace fs = std::filesystem;
    std::vector<KeptFile> found;
#ifdef __EMSCRIPTEN__ // the page lists what it keeps itself
    (void)document;
#else
    fs::path doc(document);
    std::string name = doc.filename().string();
    if (name.empty()) return found;
    struct stat dst;
    bool exists = ::stat(document.c_str(), &dst) == 0 && S_ISREG(dst.st_mode);
    auto nanos = [](const struct stat& st) {
        return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    };
    // the names the old text of a save in place takes: after the file the
    // save wrote (a link's target)
    std::vector<std::string> targets = {name};
    if (io::Target t = io::resolve(document); !t.error && fs::path(t.file).filename() != name)
        targets.push_back(fs::path(t.file).filename().string());

    auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    auto is_alnum = [](char ch) { return std::strchr(alnum, ch) && ch; };
    const Copy* mine = copy_now.load();
    std::error_code ec;
    std::vector<std::pair<dev_t, ino_t>> looked;
    std::string folder = doc.parent_path().empty() ? "." : doc.parent_path().string();
    for (const std::string& place :
         {folder, io::state_path(), io::temp_path(), std::string("/tmp")}) {
        struct stat fst;
        if (place.empty() || ::stat(place.c_str(), &fst) != 0) continue;
        if (std::find(looked.begin(), looked.end(), std::pair{fst.st_dev, fst.st_ino}) !=
            looked.end())
            continue;
        looked.emplace_back(fst.st_dev, fst.st_ino);
        long max = ::pathconf(place.c_str(), _PC_NAME_MAX);
        std::size_t limit = max > 0 ? std::min(static_cast<std::size_t>(max), NAMEMAX - 1) : 255;
        auto fitted = [&](std::size_t extra) {
            char out[NAMEMAX];
            std::size_t n = fit(out, name.data(), name.size(), extra, std::min(limit, NAMEMAX - 1));
            return std::string(out, n);
        };
        const std::string suffix = RESCUE;
        auto is_rescue = [&](const std::string& e) {
            if (e == fitted(suffix.size()) + suffix) return true;
            std::size_t dot = e.rfind('.');
            if (dot == std::string::npos || dot == 0) return false;
            std::string tail = e.substr(dot);
            bool digits = tail.size() >= 2 && tail.size() <= 4 && tail[1] != '0' &&
                          std::all_of(tail.begin() + 1, tail.end(), is_digit);
            bool random = tail.size() == 9 && std::all_of(tail.begin() + 1, tail.end(), is_alnum);
            return (digits || random) && e == fitted(suffix.size() + tail.size()) + suffix + tail;
        };
        std::vector<std::string> olds;
        if (place != folder)
            for (const std::string& t : targets) {
                std::string p = io::temporary_name(t, {"", ".tolu-old-"}, limit);
                if (p.size() > 6) olds.push_back(p.substr(0, p.size() - 6));
            }
        auto is_old = [&](const std::string& e) {
            for (const std::string& p : olds)
                if (e.size() == p.size() + 6 && e.compare(0, p.size(), p) == 0 &&
                    std::all_of(e.begin() + static_cast<long>(p.size()), e.end(), is_alnum))
                    return true;
            return false;
        };
        DIR* d = ::opendir(place.c_str());
        if (!d) continue;
        while (const dirent* e = ::readdir(d)) {
            std::string entry = e->d_name;
            bool old = false;
            if (!is_rescue(entry) && !(old = is_old(entry))) continue;
            std::string path = (fs::absolute(place, ec).lexically_normal() / entry).string();
            if (ec || path.size() >= PATHMAX) path = place + "/" + entry;
            struct stat st;
            if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
                continue;
            if (mine && st.st_dev == mine->dev && st.st_ino == mine->ino) continue;
            if (!old && exists && nanos(st) <= nanos(dst)) continue;
            found.push_back({path, old, nanos(st)});
        }
        ::closedir(d);
    }
    std::sort(found.begin(), found.end(),
              [](const KeptFile& a, const KeptFile& b) { return a.time > b.time; });
#endif
    return found;
}

std::string tell_kept(const std::string& document) {
    std::vector<KeptFile> kept = kept_for(document);
    if (kept.empty()) return {};
    std::string lines;
    for (const KeptFile& k : kept)
        lines += "tolu: " + document +
                 (k.old_text ? ": a save in place was cut short; the old text is in "
                             : ": text not saved is kept in ") +
                 k.path + "\n";
    lines += "tolu: to open it, give it a name that ends in .tlu (mv '" + kept.front().path +
             "' kept.tlu) and open that with F3; nothing is removed or replaced\n";
    put(lines.c_str());
    std::string name = std::filesystem::path(kept.front().path).filename().string();
    // (what to do with it, on standard error, where the bar has no room)
    if (kept.front().old_text) return "SAVE CUT SHORT: OLD TEXT IN " + name;
    return "NEWER TEXT IN " + name + ": RENAME IT TO .tlu, F3";
}

} // namespace tolu::host
