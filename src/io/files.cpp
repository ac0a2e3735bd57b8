// SPDX-License-Identifier: GPL-3.0-or-later
#include "files.h"

#include "state.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolu::io {

int FileOps::create(const std::string& path, unsigned mode) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int FileOps::open_existing(const std::string& path) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool write_all(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool FileOps::write(int fd, const char* data, std::size_t n) {
    return write_all(fd, data, n);
}

bool FileOps::flush(int fd) {
    return ::fsync(fd) == 0;
}
bool FileOps::close(int fd) {
    return ::close(fd) == 0;
}
bool FileOps::rename(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
void FileOps::remove(const std::string& path) {
    ::unlink(path.c_str());
}

namespace {

namespace fs = std::filesystem;

const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t UNIQUE = 6; // random letters or digits at the end of a temporary name

std::string random_letters() {
    static std::mt19937 rng(std::random_device{}());
    std::string s;
    for (std::size_t i = 0; i < UNIQUE; ++i) s += letters[rng() % (sizeof letters - 1)];
    return s;
}

std::size_t name_limit(const fs::path& dir) {
    long max = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
    return max > 0 ? static_cast<std::size_t>(max) : 255;
}

// name, or when name and `extra` more bytes pass the limit, as much of name as
// fits (whole characters) with "~" and a hash of all of it.
std::string fitting(const std::string& name, std::size_t extra, std::size_t limit) {
    if (name.size() + extra <= limit) return name;
    std::uint32_t h = 2166136261u; // FNV-1a
    for (unsigned char c : name) h = (h ^ c) * 16777619u;
    char tag[10];
    std::snprintf(tag, sizeof tag, "~%08x", static_cast<unsigned>(h));
    std::size_t keep = limit > extra + 9 ? limit - extra - 9 : 0;
    if (keep > name.size()) keep = name.size();
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return name.substr(0, keep) + tag;
}

// The temporaries' names for file, up to the random part.
std::string temp_prefix(const fs::path& file, TempNames names) {
    std::string t = temporary_name(file.filename().string(), names, name_limit(file.parent_path()));
    return t.empty() ? t : t.substr(0, t.size() - UNIQUE);
}

bool is_temp_of(const std::string& entry, const std::string& prefix) {
    if (prefix.empty() || entry.size() != prefix.size() + UNIQUE ||
        entry.compare(0, prefix.size(), prefix))
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
}

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path still names the file open as fd.
bool still_names(const std::string& path, int fd) {
    struct stat named, opened;
    return ::lstat(path.c_str(), &named) == 0 && ::fstat(fd, &opened) == 0 &&
           same_file(named, opened);
}

std::string read_link(const std::string& path) {
    std::string text(256, '\0');
    for (;;) {
        ssize_t got = ::readlink(path.c_str(), text.data(), text.size());
        if (got < 0) return {};
        if (static_cast<std::size_t>(got) < text.size()) {
            text.resize(static_cast<std::size_t>(got));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// /dev and /proc hold devices and the descriptors of processes; /dev/shm is
// a folder of files like any other (a memory file system all users write).
bool under_system_folder(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.rfind("/dev/shm/", 0) == 0) return false;
    return s.rfind("/dev/", 0) == 0 || s.rfind("/proc/", 0) == 0;
}

// The new file takes the old one's owner and group where this user may give
// them (a user can give away neither the owner nor a group they are not in),
// then its permissions (after the owner: a change of owner clears the set-id
// bits).
void keep_owner_and_mode(int fd, const struct stat& old) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    ::fchmod(fd, old.st_mode & 07777);
}

} // namespace

bool may_follow(const std::string& link, const struct stat& st) {
    fs::path parent = fs::path(link).parent_path();
    struct stat dir;
    if (::stat(parent.empty() ? "." : parent.c_str(), &dir) != 0) return false;
    if (!(dir.st_mode & S_ISVTX) || !(dir.st_mode & S_IWOTH)) return true;
    return st.st_uid == ::geteuid() || st.st_uid == dir.st_uid;
}

std::string unfollowed(const Target& t) {
    if (t.foreign_link)
        return "a link that another user made in a folder all users may write (" + t.file +
               "), not followed";
    return std::strerror(t.error);
}

int descriptor_named(const std::string& path) {
    std::error_code ec;
    std::string p = fs::absolute(path, ec).lexically_normal().string();
    if (ec) return -1;
    if (p == "/dev/stdin") return STDIN_FILENO;
    if (p == "/dev/stdout") return STDOUT_FILENO;
    if (p == "/dev/stderr") return STDERR_FILENO;
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd/";
    for (const std::string& folder : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      std::string("/proc/thread-self/fd/"), own}) {
        if (p.size() <= folder.size() || p.compare(0, folder.size(), folder) != 0) continue;
        std::string digits = p.substr(folder.size());
        if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(digits);
    }
    return -1;
}

Target resolve(const std::string& path) {
    Target t;
    t.file = path;
    for (int hops = 0; hops <= 40; ++hops) {
        if (::lstat(t.file.c_str(), &t.st) != 0) {
            t.exists = false;
            if (errno != ENOENT) t.error = errno;
            // no file is made in /dev or /proc (a descriptor that is not open)
            std::error_code ec;
            if (!t.error && under_system_folder(fs::absolute(t.file, ec))) t.system = true;
            return t;
        }
        if (!S_ISLNK(t.st.st_mode)) {
            t.exists = true;
            return t;
        }
        if (!may_follow(t.file, t.st)) {
            t.foreign_link = true;
            t.error = EACCES;
            return t;
        }
        std::error_code ec;
        if (under_system_folder(fs::absolute(t.file, ec))) {
            t.system = true;
            return t;
        }
        std::string link = read_link(t.file);
        if (link.empty()) {
            t.error = errno ? errno : EINVAL;
            return t;
        }
        t.file =
            (fs::path(t.file).parent_path() / link).string(); // an absolute link replaces it all
    }
    t.error = ELOOP;
    return t;
}

bool may_write(const Target& t) {
    return (t.st.st_mode & 0222) != 0 && ::access(t.file.c_str(), W_OK) == 0;
}

std::string temporary_name(const std::string& name, TempNames names, std::size_t name_max) {
    if (name.size() > name_max) return "";
    std::size_t extra = std::strlen(names.lead) + std::strlen(names.tag) + UNIQUE;
    return names.lead + fitting(name, extra, name_max) + names.tag + std::string(UNIQUE, 'X');
}

// Another replacement's clean-up may find the new temporary in the moment
// between its creation and its lock: then the lock is refused (the clean-up
// holds it) or the name is gone, and a fresh name is tried.
Replacement::Replacement(const Target& t, TempNames names, FileOps& ops)
    : ops_(ops), file_(t.file) {
    std::string prefix = temp_prefix(t.file, names);
    if (prefix.empty()) {
        error_ = ENAMETOOLONG;
        return;
    }
    prefix = (fs::path(t.file).parent_path() / prefix).string();
    for (int tries = 0; tries < 100; ++tries) {
        temp_ = prefix + random_letters();
        // private while it is written; a new file gets the umask's permissions
        fd_ = ops_.create(temp_, t.exists ? 0600 : 0666);
        if (fd_ < 0) {
            error_ = errno;
            if (error_ == EEXIST) continue;
            temp_.clear();
            return;
        }
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0 && still_names(temp_, fd_)) {
            hold_ = ::dup(fd_); // the lock outlives the close of fd_
            if (hold_ < 0) {
                error_ = errno;
                break;
            }
            if (t.exists) {
                old_ = t.st;
                keeps_ = true;
            }
            error_ = 0;
            return;
        }
        ops_.close(fd_); // the clean-up that holds it removes it
        fd_ = -1;
        error_ = EEXIST;
    }
    if (fd_ >= 0) {
        ops_.close(fd_);
        ops_.remove(temp_);
        fd_ = -1;
    }
    temp_.clear();
}

Replacement::~Replacement() {
    if (fd_ >= 0) ops_.close(fd_);
    if (!committed_ && !temp_.empty()) ops_.remove(temp_);
    if (hold_ >= 0) ::close(hold_);
}

bool Replacement::write(const char* data, std::size_t n) {
    return fd_ >= 0 && ops_.write(fd_, data, n);
}

bool Replacement::finish() {
    if (fd_ < 0) return finished_; // finished before
    // Once written: a write by a user other than root clears the set-id bits.
    if (keeps_) keep_owner_and_mode(fd_, old_);
    bool ok = ops_.flush(fd_);
    int error = errno;
    ok = ops_.close(fd_) && ok;
    fd_ = -1;
    if (!ok && error) errno = error;
    finished_ = ok;
    return ok;
}

bool Replacement::finish_unflushed() {
    if (fd_ < 0) return finished_;
    bool ok = ops_.close(fd_);
    fd_ = -1;
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
    finished_ = ok;
    return ok;
}

bool Replacement::commit() {
    if (committed_) return true;
    if (!finished_ || fd_ >= 0 || !ops_.rename(temp_, file_)) return false;
    committed_ = true;
    return true;
}

void remove_leftovers(const std::string& file, TempNames names, FileOps& ops) {
    fs::path dir =
        fs::path(file).parent_path().empty() ? fs::path(".") : fs::path(file).parent_path();
    std::string prefix = temp_prefix(file, names);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (!is_temp_of(e->d_name, prefix)) continue;
        std::string path = (dir / e->d_name).string();
        struct stat named;
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (still_names(path, fd) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_names(path, fd))
            ops.remove(path);
        ::close(fd);
    }
    ::closedir(d);
}

namespace {

std::string unreadable(int error) {
    return std::string("unreadable (") + std::strerror(error) + ")";
}

// Copies everything readable from `from` to `to` (at their offsets).
bool copy_fd(int from, int to, FileOps& ops) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (!ops.write(to, buffer, static_cast<std::size_t>(got))) return false;
    }
}

// Puts the old contents back into file from the copy; true when done.
bool put_back(const std::string& file, const std::string& copy, FileOps& ops) {
    int from = ::open(copy.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return false;
    struct stat st;
    int to = ::fstat(from, &st) == 0 ? ops.open_existing(file) : -1;
    bool ok =
        to >= 0 && copy_fd(from, to, ops) && ::ftruncate(to, st.st_size) == 0 && ops.flush(to);
    if (to >= 0) ok = ops.close(to) && ok;
    ::close(from);
    return ok;
}

// What the document's folder refuses a new file for, when the file itself
// may still be written in place: no right to add to it, or no room.
bool refused_a_new_file(int error) {
    return error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT;
}

// The folder of t has the sticky bit and the file is neither this user's nor
// the folder owner's: the system lets only those (and root) rename over it.
bool sticky_for_another(const Target& t) {
    fs::path parent = fs::path(t.file).parent_path();
    struct stat dir;
    if (::geteuid() == 0 || ::stat(parent.empty() ? "." : parent.c_str(), &dir) != 0) return false;
    return (dir.st_mode & S_ISVTX) && t.st.st_uid != ::geteuid() && dir.st_uid != ::geteuid();
}

// Run just before the new text takes the file's place; false: it must not.
using Check = std::function<bool(const Target&)>;

// Writes file in place (its folder takes no temporary), with its old
// contents kept aside until the new ones are complete on the disk.
SaveResult save_in_place(const Target& t, const char* data, std::size_t n, FileOps& ops,
                         const Check& check) {
    const std::string& file = t.file;
    int old = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat now;
    if (old < 0 || ::fstat(old, &now) != 0 || !same_file(now, t.st)) {
        if (old >= 0) ::close(old);
        return SaveResult::cannot_create;
    }
    if (check && !check(t)) {
        ::close(old);
        return SaveResult::cannot_write;
    }
    // The old text goes where a rescue would go: the state folder, else the
    // temporary folder, else /tmp; the first that takes it whole.
    std::string copy;
    bool copied = false, written = false;
    std::string places[] = {state_folder(), temp_path(), "/tmp"};
    for (std::size_t p = 0; p < std::size(places) && !copied; ++p) {
        const std::string& folder = places[p];
        if (folder.empty() || (p == 2 && places[1] == "/tmp")) continue;
        // "<name>.tolu-old-XXXXXX", fitted to the folder as a temporary is
        std::string base = temporary_name(fs::path(file).filename().string(), {"", ".tolu-old-"},
                                          name_limit(folder));
        base.resize(base.size() - std::min(base.size(), UNIQUE));
        int fd = -1;
        for (int tries = 0; tries < 100 && fd < 0; ++tries) {
            copy = folder + "/" + base + random_letters();
            fd = ops.create(copy, 0600);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) continue;
        written = true;
        copied = ::lseek(old, 0, SEEK_SET) == 0 && copy_fd(old, fd, ops) && ops.flush(fd);
        copied = ops.close(fd) && copied;
        if (!copied) ops.remove(copy);
    }
    ::close(old);
    if (!copied) return written ? SaveResult::cannot_write : SaveResult::cannot_create;

    int out = ops.open_existing(file);
    if (out < 0 || ::fstat(out, &now) != 0 || !same_file(now, t.st)) {
        if (out >= 0) ops.close(out);
        ops.remove(copy);
        return SaveResult::cannot_create;
    }
    bool ok = ops.write(out, data, n) && ::ftruncate(out, static_cast<off_t>(n)) == 0;
    // the set-id bits that the writing cleared (where this user may set them)
    if (ok && (t.st.st_mode & (S_ISUID | S_ISGID))) (void)::fchmod(out, t.st.st_mode & 07777);
    ok = ok && ops.flush(out);
    ok = ops.close(out) && ok;
    if (ok) {
        ops.remove(copy);
        return SaveResult::ok;
    }
    if (put_back(file, copy, ops)) {
        ops.remove(copy);
    } else {
        std::fprintf(stderr,
                     "tolu: %s could not be written whole, nor put back as it was; "
                     "its old text is in %s\n",
                     file.c_str(), copy.c_str());
    }
    return SaveResult::cannot_write;
}

// A new file for another version of `file`: "<name>.save", else with ".1" ..
// ".999" added, in the file's folder, else in the state folder, else in the
// temporary folder; its descriptor, and its path in `name`; -1 when none
// could be made.
int create_kept(const std::string& file, unsigned mode, std::string& name, FileOps& ops) {
    fs::path parent = fs::path(file).parent_path();
    std::string state = state_folder();
    for (const std::string& folder :
         {parent.empty() ? std::string(".") : parent.string(), state, temp_path()}) {
        if (folder.empty()) continue;
        std::string base = fitting(fs::path(file).filename().string(), 9, name_limit(folder));
        for (int i = 0; i < 1000; ++i) {
            name = folder + "/" + base + ".save" + (i ? "." + std::to_string(i) : "");
            int fd = ops.create(name, mode);
            if (fd >= 0) return fd;
            if (errno != EEXIST) break;
        }
    }
    name.clear();
    return -1;
}

// Whether the file at t holds what `before` says; when it holds something
// else, that is copied to a file of its own first (its path into kept).
// False when it differs and cannot be kept.
bool keep_another_version(const Target& t, const Known& before, std::string& kept, FileOps& ops) {
    int fd = ::open(t.file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Gone (or made a link, which the save replaces and its file keeps):
    // nothing to keep. Unreadable: nothing that can be kept.
    if (fd < 0) return true;
    struct stat st {};
    bool same = true;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        std::string now(before.bytes.size() + 1, '\0');
        std::size_t have = 0;
        while (have < now.size()) {
            ssize_t got = ::read(fd, now.data() + have, now.size() - have);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        now.resize(have);
        same = before.exists && now == before.bytes;
    }
    if (same) {
        ::close(fd);
        return true;
    }
    int out = create_kept(t.file, st.st_mode & 0666, kept, ops);
    bool ok = out >= 0 && ::lseek(fd, 0, SEEK_SET) == 0 && copy_fd(fd, out, ops) && ops.flush(out);
    if (out >= 0) ok = ops.close(out) && ok;
    ::close(fd);
    if (!ok) {
        if (out >= 0) ops.remove(kept);
        kept.clear();
        std::fprintf(stderr,
                     "tolu: %s was changed by another program since it was opened or saved, "
                     "and that text could be kept nowhere: not saved\n",
                     t.file.c_str());
        return false;
    }
    std::error_code ec;
    fs::path full = fs::absolute(kept, ec);
    if (!ec) kept = full.lexically_normal().string();
    std::fprintf(stderr,
                 "tolu: %s was changed by another program since it was opened or saved; "
                 "that text is kept in %s\n",
                 t.file.c_str(), kept.c_str());
    return true;
}

SaveResult save(const std::string& path, const char* data, std::size_t n, FileOps& ops,
                const Check& check) {
    Target t = resolve(path);
    if (t.foreign_link) std::fprintf(stderr, "tolu: %s: %s\n", path.c_str(), unfollowed(t).c_str());
    // A file this user may not write stays as it is: replacing it would go
    // around its permissions. Only regular files are replaced.
    if (t.error || t.system || (t.exists && (!S_ISREG(t.st.st_mode) || !may_write(t))))
        return SaveResult::cannot_create;
    // Replacing would give this name a file of its own, apart from the
    // file's other names; and the system refuses to replace another user's
    // file in a sticky folder.
    if (t.exists && (t.st.st_nlink > 1 || sticky_for_another(t)))
        return save_in_place(t, data, n, ops, check);
    bool in_place = false;
    {
        Replacement r(t, SAVE_TEMPS, ops);
        errno = 0;
        if (r.fd() < 0) {
            // A folder this user may not add to (or that has no room for one
            // more file): the file itself may still be written.
            if (!(t.exists && refused_a_new_file(r.error()))) return SaveResult::cannot_create;
            in_place = true;
        } else if (!(r.write(data, n) && r.finish())) {
            // No room for the new file beside the old one: the old one's room
            // may still take the new text.
            if (!(t.exists && (errno == ENOSPC || errno == EDQUOT)))
                return SaveResult::cannot_write;
            in_place = true;
        } else if ((check && !check(t)) || !r.commit()) {
            return SaveResult::cannot_write;
        }
    } // a temporary not committed is gone before the file is written in place
    if (in_place) return save_in_place(t, data, n, ops, check);
    remove_leftovers(t.file, SAVE_TEMPS, ops);
    return SaveResult::ok;
}

} // namespace

SaveResult save_file(const std::string& path, const char* data, std::size_t n, FileOps& ops) {
    return save(path, data, n, ops, nullptr);
}

SaveResult save_file(const std::string& path, const char* data, std::size_t n) {
    FileOps ops;
    return save_file(path, data, n, ops);
}

SaveResult save_document(const std::string& path, const char* data, std::size_t n,
                         const Known& before, std::string& kept, FileOps& ops) {
    kept.clear();
    if (!ops.compare_before_saving()) return save(path, data, n, ops, nullptr);
    return save(path, data, n, ops,
                [&](const Target& t) { return keep_another_version(t, before, kept, ops); });
}

SmallFile read_small_file(const std::string& path, std::size_t most) {
    SmallFile f;
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        f.reason = std::strerror(errno);
        return f;
    }
    f.status = SmallFile::Status::unusable;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        f.reason = unreadable(errno);
    } else if (S_ISDIR(st.st_mode)) {
        f.reason = "a folder";
    } else if (S_ISFIFO(st.st_mode)) {
        f.reason = "a FIFO";
    } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        f.reason = "a device";
    } else if (S_ISSOCK(st.st_mode)) {
        f.reason = "a socket";
    } else if (!S_ISREG(st.st_mode)) {
        f.reason = "not a file";
    } else {
        f.longer = static_cast<std::uintmax_t>(st.st_size) > most;
        f.bytes.resize(most + 1);
        std::size_t have = 0;
        bool failed = false;
        while (have < f.bytes.size()) {
            ssize_t got = ::read(fd, f.bytes.data() + have, f.bytes.size() - have);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                f.reason = unreadable(errno);
                failed = true;
            }
            if (got <= 0) break;
            have += static_cast<std::size_t>(got);
        }
        if (have > most) f.longer = true;
        f.bytes.resize(have > most ? most : have);
        if (!failed) f.status = SmallFile::Status::ok;
    }
    ::close(fd);
    return f;
}

} // namespace tolu::io
