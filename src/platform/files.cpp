#include "files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace tolu::host {

int FileOps::create(const std::string& path, unsigned mode) {
    int fd;
    do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool FileOps::write(int fd, const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        data += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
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

SaveResult save_file(const std::string& path, const char* data, std::size_t n, FileOps& ops) {
    unsigned mode = 0666; // narrowed by the umask for a new document
    struct stat st;
    bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed) mode = st.st_mode & 07777;

    static std::mt19937 rng(std::random_device{}());
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 20 && fd < 0; ++tries) {
        tmp = path + ".tmp" + std::to_string(rng() % 1000000);
        fd = ops.create(tmp, mode);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return SaveResult::cannot_create;
    if (existed) ::fchmod(fd, mode); // the umask must not narrow the old permissions
    bool ok = ops.write(fd, data, n) && ops.flush(fd);
    ok = ops.close(fd) && ok;
    if (ok) ok = ops.rename(tmp, path);
    if (!ok) {
        ops.remove(tmp);
        return SaveResult::cannot_write;
    }
    return SaveResult::ok;
}

namespace {
FileOps system_ops;
FileOps* installed_ops = &system_ops;
} // namespace

void use_file_ops(FileOps* ops) {
    installed_ops = ops ? ops : &system_ops;
}

SaveResult save_file(const std::string& path, const char* data, std::size_t n) {
    return save_file(path, data, n, *installed_ops);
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
