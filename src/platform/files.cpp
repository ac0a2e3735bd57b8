#include "files.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolu::host {

int FileOps::create(const std::string& path, unsigned mode) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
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

// The temporary of a save is ".<name>.tolu-save-" and six letters or digits,
// beside the file it is going to replace.
const char save_tag[] = ".tolu-save-";
const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t unique_length = 6;

std::string temp_prefix(const fs::path& file) {
    return "." + file.filename().string() + save_tag;
}

bool is_temp_of(const std::string& entry, const std::string& prefix) {
    if (entry.size() != prefix.size() + unique_length || entry.compare(0, prefix.size(), prefix))
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(entry[i]))) return false;
    return true;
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

// The file a save of path writes: path itself, or where its chain of
// symbolic links ends (a link that leads nowhere: the file it names, which
// the save creates). st describes it when it exists. False when the chain
// cannot be followed (a loop, a folder that cannot be searched).
bool follow_links(const std::string& path, std::string& file, bool& exists, struct stat& st) {
    file = path;
    for (int hops = 0; hops <= 40; ++hops) {
        if (::lstat(file.c_str(), &st) != 0) {
            exists = false;
            return errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return true;
        }
        std::string link = read_link(file);
        if (link.empty()) return false;
        file = (fs::path(file).parent_path() / link).string(); // an absolute link replaces it all
    }
    errno = ELOOP;
    return false;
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

// Removes the temporaries of earlier saves of the same file that were cut
// short (the process killed): regular files of exactly that name pattern
// which no save holds locked at the moment.
void remove_leftovers(const fs::path& file, FileOps& ops) {
    fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
    std::string prefix = temp_prefix(file);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (!is_temp_of(e->d_name, prefix)) continue;
        std::string path = (dir / e->d_name).string();
        struct stat named, opened;
        if (::lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) continue;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        if (::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev &&
            opened.st_ino == named.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ops.remove(path);
        ::close(fd);
    }
    ::closedir(d);
}

} // namespace

SaveResult save_file(const std::string& path, const char* data, std::size_t n, FileOps& ops) {
    std::string file;
    bool existed = false;
    struct stat st;
    if (!follow_links(path, file, existed, st)) return SaveResult::cannot_create;
    // A file this user may not write stays as it is: replacing it would go
    // around its permissions. Only regular files are replaced.
    if (existed && (!S_ISREG(st.st_mode) || ::access(file.c_str(), W_OK) != 0))
        return SaveResult::cannot_create;

    static std::mt19937 rng(std::random_device{}());
    fs::path dir = fs::path(file).parent_path();
    std::string prefix = (dir / temp_prefix(file)).string();
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 100 && fd < 0; ++tries) {
        tmp = prefix;
        for (std::size_t i = 0; i < unique_length; ++i)
            tmp += letters[rng() % (sizeof letters - 1)];
        // private while it is written; a new document gets the umask's permissions
        fd = ops.create(tmp, existed ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return SaveResult::cannot_create;
    ::flock(fd, LOCK_EX | LOCK_NB); // tells a save running beside this one it is no leftover
    bool ok = ops.write(fd, data, n);
    if (ok && existed) keep_owner_and_mode(fd, st);
    ok = ok && ops.flush(fd);
    ok = ops.close(fd) && ok;
    if (ok) ok = ops.rename(tmp, file);
    if (!ok) {
        ops.remove(tmp);
        return SaveResult::cannot_write;
    }
    remove_leftovers(file, ops);
    return SaveResult::ok;
}

SaveResult save_file(const std::string& path, const char* data, std::size_t n) {
    FileOps ops;
    return save_file(path, data, n, ops);
}

std::string write_new_file(const std::string& path, const char* data, std::size_t n) {
    FileOps ops;
    for (int i = 0; i < 1000; ++i) {
        std::string name = i == 0 ? path : path + "." + std::to_string(i);
        int fd = ops.create(name, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        bool ok = ops.write(fd, data, n) && ops.flush(fd);
        ok = ops.close(fd) && ok;
        if (ok) return name;
        ops.remove(name);
        return {};
    }
    return {};
}

} // namespace tolu::host
