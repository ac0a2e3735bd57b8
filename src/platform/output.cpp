// Reading whole files and writing output files completely or not at all.
#include "output.h"

#include "datadir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>

namespace tolu::host {

namespace fs = std::filesystem;

namespace {

std::string reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string read_fd(int fd, const std::string& name) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return bytes;
        } else if (errno != EINTR) {
            throw Error(name, 0, reason("cannot read", errno));
        }
    }
}

bool under_system_folder(const fs::path& p) {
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

Destination destination(const std::string& path) {
    Destination d;
    d.target = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(d.target.c_str(), &st) != 0) {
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

bool is_stdio(const std::string& name) {
    return name.empty() || name == "-";
}

std::string read_file(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Error(path, 0, reason("cannot open", errno));
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Error(path, 0, reason("cannot read", EISDIR));
    }
    try {
        std::string bytes = read_fd(fd, path);
        ::close(fd);
        return bytes;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

std::string read_input(const std::string& name) {
    return is_stdio(name) ? read_fd(STDIN_FILENO, "<stdin>") : read_file(name);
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
        fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) fail("cannot write", errno);
        return;
    }
    // A file that may not be written is not replaced behind its back.
    if (d.exists && ::access(target_.c_str(), W_OK) != 0) fail("cannot write", errno);
    fs::path folder = d.target.parent_path();
    std::string name = (folder.empty() ? fs::path(".") : folder) / d.target.filename();
    std::string templ = name + ".tmpXXXXXX";
    fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd_ < 0) fail("cannot write", errno);
    temp_ = templ;
    if (d.exists) {
        // Keep the replaced file's owner (where allowed) and mode.
        if (::fchown(fd_, d.st.st_uid, d.st.st_gid) != 0) {
            // Not allowed: the new file is ours, as any new file would be.
        }
        ::fchmod(fd_, d.st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
}

Output::Output(Output&& o) noexcept
    : path_(std::move(o.path_)), target_(std::move(o.target_)), temp_(std::move(o.temp_)),
      fd_(o.fd_), own_fd_(o.own_fd_), committed_(o.committed_) {
    o.fd_ = -1;
    o.temp_.clear();
    o.committed_ = true;
}

Output::~Output() {
    if (fd_ >= 0 && own_fd_) ::close(fd_);
    if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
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
    fd_ = -1;
    if (!own_fd_) return;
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
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) fail("cannot write", errno);
    committed_ = true;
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
    for (Output& out : outputs) out.commit();
}

std::string installed_data(const std::string& datadir, const std::string& name) {
    std::string folder = installed_datadir(self_exe(), datadir, name);
    return folder.empty() ? folder : folder + "/" + name;
}

} // namespace tolu::host
