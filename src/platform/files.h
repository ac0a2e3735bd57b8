// Writing documents without ever losing the previous version, and creating
// files that must not overwrite anything.
#pragma once

#include <cstddef>
#include <string>

namespace tolu::host {

// Writes all n bytes to fd, again after an interruption; false on failure.
// Only system calls: a signal handler may use it.
bool write_all(int fd, const char* data, std::size_t n);

// The steps of a safe save, each reporting success; tests replace them to
// make one fail.
struct FileOps {
    virtual ~FileOps() = default;
    // Creates a new file (never an existing one) for writing; -1 on failure.
    virtual int create(const std::string& path, unsigned mode);
    virtual bool write(int fd, const char* data, std::size_t n);
    virtual bool flush(int fd); // to the disk
    virtual bool close(int fd);
    virtual bool rename(const std::string& from, const std::string& to);
    virtual void remove(const std::string& path);
};

enum class SaveResult { ok, cannot_create, cannot_write };

// Writes n bytes to path: to a new file beside it, flushed to the disk, then
// renamed over path. A symbolic link is followed to the file it leads to,
// which is replaced in its own folder; the link stays. The new file takes the
// old one's permissions, and its owner and group where this user may give
// them. A file that exists and may not be written by this user (or is no
// regular file) is refused: cannot_create, nothing touched. On any failure
// the old file is as it was and no partial file remains. The new file is
// named ".<name>.tolu-save-XXXXXX" while it is written; a successful save
// removes such files of earlier saves of the same file that were killed
// before they ended.
SaveResult save_file(const std::string& path, const char* data, std::size_t n, FileOps& ops);
// The same with the system's own file operations.
SaveResult save_file(const std::string& path, const char* data, std::size_t n);

// Writes n bytes to a file that does not exist yet: path itself, or path
// with ".1", ".2", ... appended. Returns the name used, or "" on failure.
std::string write_new_file(const std::string& path, const char* data, std::size_t n);

} // namespace tolu::host
