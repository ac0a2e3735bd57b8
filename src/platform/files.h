// Writing documents without ever losing the previous version, and reading
// the small files the editor takes whole.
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
    // Opens an existing regular file for writing over it; -1 on failure.
    virtual int open_existing(const std::string& path);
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
// them. A file that exists and has no write permission, or may not be
// written by this user, or is no regular file, is refused: cannot_create,
// nothing touched. On any failure the old file is as it was and no partial
// file remains.
//
// The new file is named ".<name>.tolu-save-XXXXXX" while it is written (a
// long name is shortened, with a hash of it, to fit the folder's limit); a
// successful save removes such files of earlier saves of the same file that
// were killed before they ended, never one that a save is writing.
//
// When the folder takes no new file (this user may not write it) but the
// file itself may be written, the file is written in place; its old contents
// are copied first to the per-user state folder (see rescue.h; else the
// temporary folder) and put back should the writing fail. The copy is
// removed once the new text is complete on the disk, or put back; if neither
// can be done, a line on standard error says where the old text is.
SaveResult save_file(const std::string& path, const char* data, std::size_t n, FileOps& ops);
// The same with the system's own file operations.
SaveResult save_file(const std::string& path, const char* data, std::size_t n);

// A small file read whole: a document, a font file.
struct SmallFile {
    enum class Status { ok, missing, unusable } status = Status::missing;
    std::string bytes;   // at most the bytes asked for
    bool longer = false; // the file holds more than that (the rest unread)
    std::string reason;  // when not ok: what is wrong, in words ("a folder", ...)
};

// Reads at most `most` bytes of the file at path. Missing: it cannot be
// opened. Unusable: it is no regular file (a folder, a device, a FIFO: never
// waited on), or reading failed. The size is looked at first, so a huge file
// costs nothing.
SmallFile read_small_file(const std::string& path, std::size_t most);

} // namespace tolu::host
