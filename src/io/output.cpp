// SPDX-License-Identifier: GPL-3.0-or-later
// Reading whole files and writing output files completely or not at all.
#include "output.h"

#include "datadir.h"
#include "files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

namespace tolu::io {

namespace fs = std::filesystem;

namespace {

// Joins the step that failed with the system's text for the error number. With ENOENT, "cannot
// open" becomes "cannot open: No such file or directory".
std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// The temporary files of the outputs not yet committed, as C strings for the
// signal handler to remove. The table is only changed with the terminating
// signals blocked, so the handler never sees it half changed; a slot once
// given keeps its place (null when free) so that each output knows its own.
struct Temporaries {
    // A plain array of C strings, so that the handler can walk it without calling into a library
    // container.
    char** paths = nullptr;
    std::size_t used = 0; // slots in use or freed, from the start
    std::size_t capacity = 0;
    std::vector<std::size_t> free; // freed slots, given again first
};
Temporaries temporaries;

sigset_t terminating_signals() {
    return ending_signals();
}

// The terminating signals wait while the table changes.
class SignalsHeld {
  public:
    SignalsHeld() {
        sigset_t set = terminating_signals();
        // Keeps the mask found here, so that the destructor can put back exactly that one.
        pthread_sigmask(SIG_BLOCK, &set, &old_);
    }
    // Restores the old mask rather than unblocking the set, so a signal that was blocked before
    // stays blocked. One that arrived meanwhile is delivered here, when the table is whole again.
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
    // The copy is made before a slot is taken: when memory runs out here, no slot has changed.
    char* copy = ::strdup(path.c_str());
    if (!copy) throw std::bad_alloc();
    if (!temporaries.free.empty()) {
        std::size_t slot = temporaries.free.back();
        temporaries.free.pop_back();
        temporaries.paths[slot] = copy;
        return static_cast<long>(slot);
    }
    // No freed slot and no room at the end: the array starts at 16 places and then doubles. The
    // 17th path held at once moves 16 pointers into an array of 32.
    if (temporaries.used == temporaries.capacity) {
        std::size_t capacity = temporaries.capacity ? 2 * temporaries.capacity : 16;
        auto** grown = static_cast<char**>(std::malloc(capacity * sizeof(char*)));
        if (!grown) {
            std::free(copy);
            throw std::bad_alloc();
        }
        // On the first growth the old array is null, and memcpy may not be given a null pointer
        // even for zero bytes.
        if (temporaries.used)
            std::memcpy(grown, temporaries.paths, temporaries.used * sizeof(char*));
        // The table points to the new array before the old one is freed, so it never refers to
        // freed memory.
        char** old = temporaries.paths;
        temporaries.paths = grown;
        temporaries.capacity = capacity;
        std::free(old);
    }
    temporaries.paths[temporaries.used] = copy;
    // Returns the index just filled and then counts it: the first path gets slot 0 and leaves used
    // at 1.
    return static_cast<long>(temporaries.used++);
}

void drop_temporary(long slot) {
    // -1 stands for no slot: an output written directly, moved from or already committed.
    if (slot < 0) return;
    SignalsHeld held;
    auto s = static_cast<std::size_t>(slot);
    char* path = temporaries.paths[s];
    // Emptied in place rather than taken out, since the other outputs hold their slots by index.
    // The handler skips null entries.
    temporaries.paths[s] = nullptr;
    temporaries.free.push_back(s); // room reserved in add_temporary: never throws
    std::free(path);
}

// Unlinks each path still listed, then sends the process the same signal again with the default
// action restored, so that the parent sees it ended by that signal and not by an ordinary exit.
extern "C" void remove_temporaries_and_end(int sig) {
    // Only async-signal-safe calls here: unlink, sigaction, sigprocmask, raise.
    for (std::size_t i = 0; i < temporaries.used; ++i)
        if (temporaries.paths[i]) ::unlink(temporaries.paths[i]);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(sig, &action, nullptr);
    // A signal is blocked while its own handler runs, so without this step the raise below would
    // stay pending until the handler returned.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

// The default steps of a replacement.
FileOps& system_ops() {
    static FileOps ops;
    return ops;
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

// Uses the largest unit that divides the size exactly, so nothing is rounded: 1572864 gives "1536
// KiB (1572864 bytes)", while 1536 is no whole number of KiB and stays "1536 bytes". Zero is
// divisible by every unit, but fails the test against the unit's size and gives "0 bytes".
std::string size_in_words(std::size_t bytes) {
    std::string exact = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    constexpr std::size_t KIB = 1024, MIB = KIB * KIB, GIB = MIB * KIB;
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
    struct stat st {};
    // A directory can be opened for reading, so it is refused here rather than at the first read.
    // The descriptor is closed by hand because the destructor does not run when a constructor
    // throws.
    if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd_);
        throw Error(path, 0, reason("cannot read", EISDIR));
    }
}

Input Input::open(const std::string& name) {
    // Standard input is marked as not owned, so the destructor leaves it open for the rest of the
    // process.
    return is_stdio(name) ? Input(STDIN_FILENO, "<stdin>", false) : Input(name);
}

Input::Input(Input&& other) noexcept
    : fd_(other.fd_), own_(other.own_), name_(std::move(other.name_)) {
    // Leaves the source without a descriptor, so only the new object closes it.
    other.fd_ = -1;
}

Input::~Input() {
    if (fd_ >= 0 && own_) ::close(fd_);
}

// Repeats the system call until the buffer is full, since a pipe or terminal may hand over less
// than asked. A short count therefore means the end of the input, and an interrupted call is tried
// again.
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
        // Asks for one byte beyond the room left, which tells an input of exactly max bytes from a
        // longer one. With max 10 the first request is 11: getting 11 throws, getting 10 leads to
        // a request for 1, which returns 0 at the end. Comparing first also keeps room + 1 from
        // overflowing when max is the largest size_t.
        std::size_t want = room < sizeof buffer ? room + 1 : sizeof buffer;
        std::size_t n = read(buffer, want);
        if (n == 0) return bytes;
        bytes.append(buffer, n);
        if (bytes.size() > max) throw TooLong(name_, max);
    }
}

std::string read_file(const std::string& path) {
    // No string can grow past this maximum, so TooLong is never thrown.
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

std::string temporary_name(const std::string& name, std::size_t name_max) {
    return temporary_name(name, OUTPUT_TEMPS, name_max);
}

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT})
        sigaddset(&set, s);
    // A loop rather than entries in the list above, since the C library settles the real-time
    // range at run time.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

void ignore_write_signals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void remove_temporaries_on_signals() {
    struct sigaction action {};
    action.sa_handler = remove_temporaries_and_end;
    action.sa_mask = terminating_signals(); // one cleanup at a time
    const sigset_t ending = ending_signals();
    for (int sig = 1; sig < NSIG; ++sig) {
        // sigismember gives -1 for a number that is no valid signal, so the comparison with 1
        // skips those as well.
        if (sigismember(&ending, sig) != 1) continue;
        struct sigaction old {};
        // With a null new action, sigaction only reports the current one. An ignored signal is
        // passed over here, so it stays ignored.
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(sig, &action, nullptr);
    }
    ignore_write_signals();
}

namespace {

// Written in place rather than replaced: a device, a pipe, a socket, or an
// open file of this process reached through /dev or /proc.
bool written_directly(const Target& t) {
    return t.system || (t.exists && !S_ISREG(t.st.st_mode));
}

} // namespace

bool writes_directly(const std::string& path) {
    if (is_stdio(path)) return true;
    Target t = resolve(path);
    // A name that cannot be resolved gives false here; the Output constructor is what reports the
    // error.
    return !t.error && written_directly(t);
}

// Picks the first way that fits: standard output, a descriptor the process already has open, a
// device or pipe opened in place, or else a temporary file through a Replacement. Throws before
// anything is written when none will do.
Output::Output(std::string path, Opening opening) : path_(std::move(path)) {
    if (is_stdio(path_)) {
        fd_ = STDOUT_FILENO;
        own_fd_ = false;
        path_ = "<stdout>";
        return;
    }
    Target t = resolve(path_);
    // Tested ahead of t.error, so that a link that is not followed gets its own explanation
    // instead of an error number's text.
    if (t.foreign_link) throw Error(path_, 0, "cannot write: " + unfollowed(t));
    if (t.error) fail("cannot write", t.error);
    if (t.exists && S_ISDIR(t.st.st_mode)) fail("cannot write", EISDIR);
    // descriptor_named gives a negative number when the name is no open file of this process, and
    // the later cases then apply. The fcntl call checks that the descriptor is really open.
    if (int fd = t.system ? descriptor_named(t.file) : -1; fd >= 0) {
        // written as it is open (at its offset; appended to when opened so)
        if (::fcntl(fd, F_GETFL) < 0) fail("cannot write", errno);
        fd_ = fd;
        own_fd_ = false;
        return;
    }
    if (written_directly(t)) {
        // Neither O_CREAT nor O_TRUNC: the target exists already and is written as it stands.
        // O_NOCTTY keeps a terminal opened here from becoming the controlling one.
        int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC;
        // Without this flag, opening a FIFO for writing blocks until a reader comes; with it, the
        // open fails at once with ENXIO.
        if (opening == Opening::at_once) flags |= O_NONBLOCK;
        fd_ = ::open(t.file.c_str(), flags);
        if (fd_ < 0 && errno == ENXIO && opening == Opening::at_once)
            throw Error(path_, 0, "cannot write: a FIFO that nobody reads");
        if (fd_ < 0) fail("cannot write", errno);
        // the writes themselves wait for the reader as usual
        if (opening == Opening::at_once) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    // A file that may not be written is not replaced behind its back.
    if (t.exists && !may_write(t)) fail("cannot write", EACCES);
    // Made and listed for removal at once: no signal in between.
    SignalsHeld held;
    replacement_ = std::make_unique<Replacement>(t, OUTPUT_TEMPS, system_ops());
    if (replacement_->fd() < 0) {
        // Read before the reset, which destroys the object holding it.
        int error = replacement_->error();
        replacement_.reset();
        fail("cannot write", error);
    }
    try {
        slot_ = add_temporary(replacement_->temp());
    } catch (...) {
        // Removes the new file while the signals are still held. Left to the member's own
        // destructor, it would happen after they are let through, with the file in no list.
        replacement_.reset();
        throw;
    }
    // Only a copy for write(): the Replacement keeps the descriptor, which is why the destructor
    // does not close fd_ when there is one.
    fd_ = replacement_->fd();
}

Output::Output(Output&& o) noexcept
    : path_(std::move(o.path_)), replacement_(std::move(o.replacement_)), unflushed_(o.unflushed_),
      fd_(o.fd_), own_fd_(o.own_fd_), slot_(o.slot_) {
    // The source's destructor still runs. With its old values it would close the descriptor or
    // give back the slot that now belong to this object.
    o.fd_ = -1;
    o.slot_ = -1;
}

Output::~Output() {
    if (!replacement_ && fd_ >= 0 && own_fd_) ::close(fd_);
    replacement_.reset(); // removes the temporary file unless committed
    // The slot goes last: given back before the file was removed, it would leave a moment in which
    // a signal ends the process and the file stays behind.
    drop_temporary(slot_);
}

void Output::fail(const char* what, int error) const {
    throw Error(path_, 0, reason(what, error));
}

void Output::write(const void* data, std::size_t size) {
    if (fd_ < 0) throw Error(path_, 0, "cannot write: already closed");
    // Cleared so that an old error is not reported for this write; a failure that sets no errno is
    // reported as EIO.
    errno = 0;
    if (!write_all(fd_, static_cast<const char*>(data), size))
        fail("cannot write", errno ? errno : EIO);
}

void Output::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Marked closed before the steps that can fail, so that a second close() or the destructor
    // does not close the same descriptor number again, which might by then be another file's.
    fd_ = -1;
    if (replacement_) {
        errno = 0;
        if (!replacement_->finish()) fail("cannot write", errno ? errno : EIO);
    } else if (own_fd_ && ::close(fd) != 0) {
        fail("cannot write", errno);
    }
}

void Output::close_unflushed() {
    // An output written directly has no temporary to flush later, so it is closed in the ordinary
    // way and unflushed_ stays false.
    if (fd_ < 0 || !replacement_) return close();
    fd_ = -1;
    errno = 0;
    if (!replacement_->finish_unflushed()) fail("cannot write", errno ? errno : EIO);
    unflushed_ = true;
}

// One on its own: its temporary opened again (no descriptor was kept).
void Output::flush_now() {
    int fd = ::open(replacement_->temp().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail("cannot write", errno);
    bool ok = ::fsync(fd) == 0;
    // Kept before the close below, which may change errno.
    int error = errno;
    ::close(fd);
    if (!ok) fail("cannot write", error);
    unflushed_ = false;
}

// Goes by device number: for three outputs waiting, two on one file system and one on another,
// syncfs runs twice. Outputs not marked unflushed_ are passed over, so a mixed list may be given.
void flush_together(const std::vector<Output*>& outputs) {
    std::vector<dev_t> done;
    for (Output* out : outputs) {
        if (!out->unflushed_) continue;
        struct stat st {};
        const std::string& temp = out->replacement_->temp();
        if (::stat(temp.c_str(), &st) != 0) out->fail("cannot write", errno);
        // One syncfs covers the later outputs on the same device too, because the mark unflushed_
        // is set only once a file is fully written and closed.
        if (std::find(done.begin(), done.end(), st.st_dev) == done.end()) {
            int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) out->fail("cannot write", errno);
            bool ok = ::syncfs(fd) == 0;
            int error = errno;
            ::close(fd);
            if (!ok) { // a file system without its own: each file then
                if (error != ENOSYS) out->fail("cannot write", error);
                // flush_now() clears the mark itself. The device is not added to the done list, so
                // the next output on it is not taken for flushed.
                out->flush_now();
                continue;
            }
            done.push_back(st.st_dev);
        }
        out->unflushed_ = false;
    }
}

void Output::commit() {
    // Does nothing when the output is closed already. For one written directly, this is all that
    // commit() does.
    close();
    if (!replacement_) return;
    if (unflushed_) flush_now();
    if (!replacement_->commit()) fail("cannot write", errno ? errno : EIO);
    // Only after the file is in place: until then a signal must still find the temporary in the
    // table.
    drop_temporary(slot_);
    // The freed slot may be given to another output, so the destructor must not give it back a
    // second time.
    slot_ = -1;
}

void write_file(const std::string& path, std::string_view bytes, Opening opening) {
    // When the write or the commit throws, the destructor of this local removes the temporary
    // file.
    Output out(path, opening);
    out.write(bytes);
    out.commit();
}

void write_files(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Output> outputs;
    outputs.reserve(files.size());
    // Each file is written, flushed and closed in this loop before the first commit below, so a
    // full disk or a bad path shows up while the files to be replaced are still untouched.
    for (const auto& [path, bytes] : files) {
        outputs.emplace_back(path);
        outputs.back().write(bytes);
        outputs.back().close();
    }
    for (Output& out : outputs) out.commit();
}

namespace {

// What a name stands for when written (output) or read: the file on the disk
// or the open file, as device and inode; for a name of no file yet, its
// place (the path where the links lead, made absolute).
struct Identity {
    bool exists = false;
    bool device = false; // a character device: it takes several outputs
    dev_t dev = 0;
    ino_t ino = 0;
    std::string place;
};

// The flag decides only what "-" means, descriptor 1 or 0. An open descriptor is asked with fstat,
// a name under /dev or /proc with stat, and for other files the result of resolve() is used.
Identity identity_of(const std::string& name, bool output) {
    Identity id;
    int fd = is_stdio(name) ? (output ? STDOUT_FILENO : STDIN_FILENO) : descriptor_named(name);
    struct stat st {};
    bool found = false;
    if (fd >= 0) {
        found = ::fstat(fd, &st) == 0;
    } else {
        Target t = resolve(name);
        if (t.system) {
            found = ::stat(t.file.c_str(), &st) == 0;
        } else if (t.exists) {
            st = t.st;
            found = true;
        } else {
            std::error_code ec;
            // Made absolute and tidied so that different spellings compare equal: with /work as
            // the current folder, "out/./a.txt" and "/work/out/a.txt" both become
            // "/work/out/a.txt".
            id.place = fs::absolute(t.file, ec).lexically_normal().string();
            if (ec) id.place = t.file;
        }
    }
    if (found) {
        id.exists = true;
        id.device = S_ISCHR(st.st_mode);
        id.dev = st.st_dev;
        id.ino = st.st_ino;
    }
    return id;
}

// Files that exist are compared by device and inode, which also finds hard links; names of no file
// yet by their place. Character devices never count as the same, so /dev/null may be named twice.
bool same(const Identity& a, const Identity& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return a.place == b.place;
    return a.dev == b.dev && a.ino == b.ino && !a.device;
}

std::string shown(const std::string& name, bool output) {
    return is_stdio(name) ? (output ? "- (standard output)" : "- (standard input)") : name;
}

} // namespace

std::string check_names(const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs) {
    std::vector<Identity> in, out;
    for (const std::string& name : outputs) {
        // Refused before identity_of, which would take an empty name for standard output.
        if (name.empty()) return "an empty name for an output file";
        out.push_back(identity_of(name, true));
    }
    for (const std::string& name : inputs) in.push_back(identity_of(name, false));
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        // Compares with the earlier outputs only, so each pair is looked at once. For "a" and a
        // hard link "b" to it, the answer is "a and b: one file for two outputs".
        for (std::size_t j = 0; j < i; ++j)
            if (same(out[i], out[j]))
                return outputs[j] == outputs[i]
                           ? shown(outputs[i], true) + ": named for two outputs"
                           : shown(outputs[j], true) + " and " + shown(outputs[i], true) +
                                 ": one file for two outputs";
        // Inputs are checked against outputs but not against each other: reading one file twice
        // does no harm.
        for (std::size_t j = 0; j < inputs.size(); ++j)
            if (same(out[i], in[j]))
                return inputs[j] == outputs[i]
                           ? shown(outputs[i], true) + ": an input, named for an output too"
                           : shown(outputs[i], true) + ": the same file as the input " +
                                 shown(inputs[j], false);
    }
    return {};
}

std::string installed_data(const std::string& datadir, const std::string& name) {
    std::string folder = installed_datadir(self_exe(), datadir, name);
    // An empty folder is returned as it is; joining it would turn "not found" into a path at the
    // root, "/" and the name.
    return folder.empty() ? folder : folder + "/" + name;
}

} // namespace tolu::io
