// Reading whole files and writing output files completely or not at all.
#include "output.h"

#include "datadir.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <limits>
#include <new>

namespace tolu::host {

namespace fs = std::filesystem;

namespace {

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The temporary files of the outputs not yet committed, as C strings for the
// signal handler to remove. The table is only changed with the terminating
// signals blocked, so the handler never sees it half changed; a slot once
// given keeps its place (null when free) so that each output knows its own.
struct Temporaries {
    char** paths = nullptr;
    std::size_t used = 0; // slots in use or freed, from the start
    std::size_t capacity = 0;
    std::vector<std::size_t> free; // freed slots, given again first
};
Temporaries temporaries;

// The same list fills the blocking mask and installs the handlers: a signal caught but not blocked
// could run the handler in the middle of a table change.
constexpr int TERMINATING[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

sigset_t terminating_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : TERMINATING) sigaddset(&set, sig);
    return set;
}

// The terminating signals wait while the table changes.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set = terminating_signals();
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t old_;
};

// Called with the signals held.
long add_temporary(const std::string& path) {
    // Room for every slot in the free list, so that giving one back never fails.
    temporaries.free.reserve(temporaries.used + 1);
    char* copy = ::strdup(path.c_str());
    if (!copy) throw std::bad_alloc();
    if (!temporaries.free.empty()) {
        std::size_t slot = temporaries.free.back();
        temporaries.free.pop_back();
        temporaries.paths[slot] = copy;
        return static_cast<long>(slot);
    }
    // Full with no free slot: capacity goes 0, 16, 32 and so on. The pointers are copied in the
    // same order, so slot numbers already given out stay valid.
    if (temporaries.used == temporaries.capacity) {
        std::size_t capacity = temporaries.capacity ? 2 * temporaries.capacity : 16;
        auto** grown = static_cast<char**>(std::malloc(capacity * sizeof(char*)));
        if (!grown) {
            std::free(copy);
            throw std::bad_alloc();
        }
        if (temporaries.used)
            std::memcpy(grown, temporaries.paths, temporaries.used * sizeof(char*));
        char** old = temporaries.paths;
        temporaries.paths = grown;
        temporaries.capacity = capacity;
        std::free(old);
    }
    temporaries.paths[temporaries.used] = copy;
    return static_cast<long>(temporaries.used++);
}

// Callers rename or unlink the file first; this only forgets it. Slot -1 stands for no temporary
// file.
void drop_temporary(long slot) {
    if (slot < 0) return;
    SignalsHeld held;
    auto s = static_cast<std::size_t>(slot);
    char* path = temporaries.paths[s];
    temporaries.paths[s] = nullptr;
    temporaries.free.push_back(s); // room reserved in add_temporary: never throws
    std::free(path);
}

extern "C" void remove_temporaries_and_end(int sig) {
    // Only async-signal-safe calls here: unlink, sigaction, sigprocmask, raise.
    for (std::size_t i = 0; i < temporaries.used; ++i)
        if (temporaries.paths[i]) ::unlink(temporaries.paths[i]);
    // The default action is restored and the signal raised again, so the parent sees a death by
    // that signal. It must be unblocked too: it is held while its own handler runs.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

std::uint32_t fnv1a(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

std::size_t name_max(const fs::path& folder) {
    // pathconf gives -1 for an error as well as for no limit; both fall back to NAME_MAX.
    long max = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

bool under_system_folder(const fs::path& p) {
    // Normalised as text, without following links: /tmp/../dev/stdout becomes /dev/stdout and
    // matches, while /device/x does not, because of the closing slash.
    std::string s = p.lexically_normal().string();
    return s.rfind("/dev/", 0) == 0 || s.rfind("/proc/", 0) == 0;
}

// Where an output named `path` goes: the file to replace (links followed), or
// direct when it must be written in place.
struct Destination {
    fs::path target;
    bool direct = false;
    bool exists = false;
    struct stat st {};
};

// Follows links one at a time with lstat, so that a link inside /dev or /proc is noticed before it
// is passed through. After 40 links without an end it fails with ELOOP, which also stops a ring of
// links.
Destination destination(const std::string& path) {
    Destination d;
    d.target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(d.target.c_str(), &st) != 0) {
            // Nothing there yet, or a link whose target is missing: that target is the file to
            // create, and exists stays false.
            if (errno == ENOENT) return d;
            throw Error(path, 0, reason("cannot write", errno));
        }
        if (!S_ISLNK(st.st_mode)) {
            d.exists = true;
            d.st = st;
            if (S_ISDIR(st.st_mode)) throw Error(path, 0, reason("cannot write", EISDIR));
            d.direct = !S_ISREG(st.st_mode);
            return d;
        }
        // A link through /dev or /proc (/dev/stdout, /dev/fd/N) names an open
        // file of this process: write to it, never over it.
        if (under_system_folder(fs::absolute(d.target))) {
            d.direct = true;
            return d;
        }
        std::error_code ec;
        fs::path next = fs::read_symlink(d.target, ec);
        if (ec) throw Error(path, 0, reason("cannot write", ec.value()));
        d.target = next.is_absolute() ? next : d.target.parent_path() / next;
    }
    throw Error(path, 0, reason("cannot write", ELOOP));
}

} // namespace

Error::Error(const std::string& file, int line, const std::string& message)
    : std::runtime_error(file.empty() ? message
                         : line > 0   ? file + ":" + std::to_string(line) + ": " + message
                                      : file + ": " + message),
      file_(file), line_(line) {}

TooLong::TooLong(const std::string& file, std::size_t limit)
    : Error(file, 0, "longer than " + size_in_words(limit) + ", more than is read"), limit_(limit) {
}

std::string size_in_words(std::size_t bytes) {
    std::string exact = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    constexpr std::size_t KIB = 1024, MIB = KIB * KIB, GIB = MIB * KIB;
    // The largest unit that divides the size exactly is used, so nothing is rounded: 3072 gives "3
    // KiB (3072 bytes)", 1536 stays "1536 bytes".
    for (auto [unit, name] : {std::pair{GIB, " GiB"}, {MIB, " MiB"}, {KIB, " KiB"}})
        if (bytes >= unit && bytes % unit == 0)
            return std::to_string(bytes / unit) + name + " (" + exact + ")";
    return exact;
}

bool is_stdio(const std::string& name) {
    return name.empty() || name == "-";
}

Input::Input(const std::string& path) : fd_(-1), own_(true), name_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw Error(path, 0, reason("cannot open", errno));
    // Opening a folder for reading succeeds, so it is refused here. A constructor that throws runs
    // no destructor, hence the close by hand.
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        throw Error(path, 0, reason("cannot read", EISDIR));
    }
}

Input Input::open(const std::string& name) {
    return is_stdio(name) ? Input(STDIN_FILENO, "<stdin>", false) : Input(name);
}

Input::Input(Input&& other) noexcept
    : fd_(other.fd_), own_(other.own_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

Input::~Input() {
    if (fd_ >= 0 && own_) ::close(fd_);
}

// Keeps reading until size bytes are in, as a pipe or terminal may give fewer at a time; a result
// below size therefore means the end of the input. An interrupted read is tried again.
std::size_t Input::read(void* data, std::size_t size) {
    auto* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd_, p + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            throw Error(name_, 0, reason("cannot read", errno));
        }
    }
    return got;
}

std::string Input::read_all(std::size_t max) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        // Never more than one byte past the maximum.
        std::size_t room = max - std::min(max, bytes.size());
        // The extra byte tells an input of just max bytes from a longer one. With max 10, the
        // first round asks for 11: getting 11 is too long, getting 10 leads to a round that asks
        // for 1 and gets 0. Adding 1 only to a small room avoids overflow.
        std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        std::size_t n = read(buffer, want);
        if (n == 0) return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > max) throw TooLong(name_, max);
    }
}

std::string read_file(const std::string& path) {
    return read_file(path, std::numeric_limits<std::size_t>::max());
}

std::string read_file(const std::string& path, std::size_t max) {
    return Input(path).read_all(max);
}

std::string read_input(const std::string& name) {
    return read_input(name, std::numeric_limits<std::size_t>::max());
}

std::string read_input(const std::string& name, std::size_t max) {
    return Input::open(name).read_all(max);
}

// Gives mkostemp its pattern, or an empty string when the name alone is over the limit. With a
// limit of 255, names up to 245 bytes just gain the 10-byte suffix; longer ones keep at most 236
// bytes before 9 of hash, which is taken over the whole name to tell apart names with the same
// start.
std::string temporary_name(const std::string& name, std::size_t name_max) {
    const std::string suffix = ".tmpXXXXXX";
    if (name.size() > name_max) return "";
    if (name.size() + suffix.size() <= name_max) return name + suffix;
    char hash[16];
    std::snprintf(hash, sizeof hash, "~%08x", static_cast<unsigned>(fnv1a(name)));
    std::size_t fixed = std::strlen(hash) + suffix.size();
    std::size_t keep = name_max > fixed ? name_max - fixed : 0;
    // Not inside a UTF-8 character: back to the start of the one cut.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + hash + suffix;
}

// With SIGPIPE and SIGXFSZ ignored, a write to a closed pipe or past the size limit fails with an
// error number, which Output::write throws as an Error.
void remove_temporaries_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_mask = terminating_signals(); // one cleanup at a time
    for (int sig : TERMINATING) {
        struct sigaction old {};
        // A signal ignored from the start stays so: under nohup, SIGHUP must not end the program.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool writes_directly(const std::string& path) {
    return is_stdio(path) || destination(path).direct;
}

Output::Output(std::string path) : path_(std::move(path)) {
    if (is_stdio(path_)) {
        fd_ = STDOUT_FILENO;
        own_fd_ = false;
        path_ = "<stdout>";
        return;
    }
    Destination d = destination(path_);
    target_ = d.target.string();
    if (d.direct) {
        // No O_CREAT or O_TRUNC: the target should be there already, and what it holds is not cut.
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) fail("cannot write", errno);
        return;
    }
    // A file that may not be written is not replaced behind its back.
    if (d.exists && ::access(target_.c_str(), W_OK) != 0) fail("cannot write", errno);
    // The temporary file lies in the target's own folder, because rename cannot cross file
    // systems.
    fs::path folder = d.target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary = temporary_name(d.target.filename().string(), name_max(folder));
    if (temporary.empty()) fail("cannot write", ENAMETOOLONG);
    std::string templ = folder / temporary;
    {
        // Made and listed for removal at once: no signal in between.
        SignalsHeld held;
        fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
        if (fd_ < 0) fail("cannot write", errno);
        try {
            slot_ = add_temporary(templ);
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            ::unlink(templ.c_str());
            throw;
        }
    }
    temp_ = templ;
    // fchown comes before fchmod, as changing the owner can clear the set-user-ID and set-group-ID
    // bits that the mode brings back.
    if (d.exists) {
        // Keep the replaced file's owner (where allowed) and mode.
        if (::fchown(fd_, d.st.st_uid, d.st.st_gid) != 0) {
            // Not allowed: the new file is ours, as any new file would be.
        }
        ::fchmod(fd_, d.st.st_mode & 07777);
    } else {
        // mkostemp makes the file 0600, so the usual mode is worked out here: umask 022 gives
        // 0644. umask() tells the mask only by setting another.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
}

Output::Output(Output&& o) noexcept
    : path_(std::move(o.path_)), target_(std::move(o.target_)), temp_(std::move(o.temp_)),
      fd_(o.fd_), own_fd_(o.own_fd_), committed_(o.committed_), slot_(o.slot_) {
    // The source's destructor still runs, and must not close the descriptor or unlink the file
    // that now belong here.
    o.fd_ = -1;
    o.temp_.clear();
    o.committed_ = true;
    o.slot_ = -1;
}

Output::~Output() {
    // Without a commit the temporary file goes. It is unlinked before its slot is dropped, so a
    // signal in between still finds it listed.
    if (fd_ >= 0 && own_fd_) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    drop_temporary(slot_);
}

void Output::fail(const char* what, int error) const {
    throw Error(path_, 0, reason(what, error));
}

void Output::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw Error(path_, 0, "cannot write: already closed");
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("cannot write", errno);
        }
        if (n == 0) fail("cannot write", EIO);
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void Output::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared first, so that after a failed fsync or close neither the destructor nor a second
    // close() touches a number that may by then name another file.
    fd_ = -1;
    if (!own_fd_) return;
    // Flushed before commit() can rename it, lest a system crash leave the name on a file without
    // its bytes. Pipes and many devices refuse fsync, so direct outputs skip it.
    if (!temp_.empty() && ::fsync(fd) != 0) {
        int error = errno;
        ::close(fd);
        fail("cannot write", error);
    }
    if (::close(fd) != 0) fail("cannot write", errno);
}

void Output::commit() {
    close();
    if (temp_.empty() || committed_) return;
    // The target changes in one step, from old file to new. On failure committed_ stays false and
    // the destructor removes the temporary file.
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot write", errno);
    committed_ = true;
    drop_temporary(slot_);
    slot_ = -1;
}

void write_file(const std::string& path, std::string_view bytes) {
    Output out(path);
    out.write(bytes);
    out.commit();
}

void write_files(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Output> outputs;
    outputs.reserve(files.size());
    for (const auto& [path, bytes] : files) {
        outputs.emplace_back(path);
        outputs.back().write(bytes);
        outputs.back().close();
    }
    // Every file is written and closed before the first rename, so a full disk shows while the
    // files to be replaced are still whole.
    for (Output& out : outputs) out.commit();
}

std::string installed_data(const std::string& datadir, const std::string& name) {
    std::string folder = installed_datadir(self_exe(), datadir, name);
    return folder.empty() ? folder : folder + "/" + name;
}

} // namespace tolu::host
