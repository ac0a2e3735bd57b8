// SPDX-License-Identifier: GPL-3.0-or-later
// Writing files without ever losing the previous version: the one way every
// program replaces a file (the editor's saves, the tools' outputs; see
// Replacement), and reading the small files the editor takes whole.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace tolu::io {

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
    // Whether a document's save compares the file with what the editor last
    // read or wrote (save_document). A host whose storage keeps another
    // writer's version by itself says no.
    virtual bool compare_before_saving() { return true; }
};

// Whether the symbolic link `link` (st: its own status, from lstat) may be
// followed. In a folder that every user may write and that has the sticky
// bit (/tmp, mode 1777) only a link of this user's or of the folder's owner
// is: another user may put a link there in place of a file of this user's,
// to have it write where that user may not. The rule of the system's
// fs.protected_symlinks, kept whether or not the system is set to keep it (a
// link resolved here, rather than by the system, would escape it).
bool may_follow(const std::string& link, const struct stat& st);

// Where writing `path` goes: where its chain of symbolic links ends (a link
// that leads nowhere: the file it names, which writing creates).
struct Target {
    std::string file;
    bool exists = false;
    struct stat st {};
    // A link into /dev or /proc (/dev/stdout, /dev/fd/N): an open file of
    // this process, to be written to, never replaced.
    bool system = false;
    int error = 0; // the chain cannot be followed (a loop, a folder not searchable)
    // A link of the chain may not be followed (may_follow): error is EACCES,
    // file names that link.
    bool foreign_link = false;
};
Target resolve(const std::string& path);

// What is wrong with a target that resolve could not follow, in words
// ("a link that another user made in a folder all users may write, not
// followed"; else the error's own text).
std::string unfollowed(const Target& t);

// The descriptor that a name of an open file of this process stands for:
// /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N,
// /proc/thread-self/fd/N and /proc/PID/fd/N of this process (relative names
// too); -1 for any other name. Such a file is written as it is open, at its
// own offset (a file opened for appending is appended to), never opened anew.
int descriptor_named(const std::string& path);

// Whether this user may replace the existing file: it has a write permission
// bit (root passes every access check, and is refused all the same when
// there is none) and the system lets this user write it.
bool may_write(const Target& t);

// How a temporary is named: lead, the name of the file it replaces, tag, and
// six random letters or digits. A name too long for the folder keeps its
// start (whole UTF-8 characters), "~" and eight hex digits of a hash of the
// whole name: the same name always gives the same temporary names.
struct TempNames {
    const char* lead;
    const char* tag;
};
constexpr TempNames SAVE_TEMPS{".", ".tolu-save-"}; // .letter.tlu.tolu-save-q3ZbW1
constexpr TempNames OUTPUT_TEMPS{"", ".tmp"};       // page.pdf.tmpa8Kz3Q
// The temporary's name for `name` in a folder whose names take at most
// name_max bytes, with "XXXXXX" for the random part; "" when even the name
// itself does not fit.
std::string temporary_name(const std::string& name, TempNames names, std::size_t name_max);

// New contents for a file: written to a temporary beside it, flushed to the
// disk, then renamed over it, so that the file is the old one, whole, until
// the new one is complete. The temporary is created exclusively (it never
// replaces anything), private; once written (finish) it takes the old
// file's permissions, set-id and sticky bits included, and its owner and
// group where this user may give them (for a new file: the umask's
// permissions). It is locked from before it counts as anyone's until it is renamed or
// removed: another save's clean-up of leftovers never takes it. Removed
// unless committed.
class Replacement {
  public:
    Replacement(const Target& t, TempNames names, FileOps& ops);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

    // The temporary's descriptor; -1 when none could be made (error() says why).
    int fd() const { return fd_; }
    int error() const { return error_; }
    const std::string& temp() const { return temp_; }

    bool write(const char* data, std::size_t n);
    // Flushes to the disk and closes (the lock stays); false on failure.
    bool finish();
    // Closes without the flush, and lets go of the lock: the replacement then
    // holds no descriptor, for outputs made by the hundred whose flush comes
    // once for all of them (see Output); only for temporaries that no
    // clean-up of leftovers looks for. The caller flushes before commit().
    bool finish_unflushed();
    // Puts the temporary in the file's place (after finish); false on failure.
    bool commit();

  private:
    FileOps& ops_;
    std::string file_, temp_;
    int fd_ = -1, hold_ = -1, error_ = 0;
    bool finished_ = false;
    bool committed_ = false;
    bool keeps_ = false; // the old file's owner and mode, given at finish
    struct stat old_ {};
};

// Removes what replacements of file named `names` left when they were cut
// short (the process killed): regular files of exactly that name pattern that
// no replacement holds locked.
void remove_leftovers(const std::string& file, TempNames names, FileOps& ops);

enum class SaveResult { ok, cannot_create, cannot_write };

// The editor's save: n bytes to path through a Replacement named SAVE_TEMPS.
// A symbolic link is followed to the file it leads to (where may_follow
// allows it), which is replaced in its own folder; the link stays. A file
// that exists and may not be written (may_write), or is no regular file, or
// a link that may not be followed, is refused: cannot_create, nothing
// touched. On any failure the old file is as it was and no partial file
// remains. A successful save removes the leftovers of earlier saves of the
// same file (remove_leftovers).
//
// The file is written in place instead when replacing it would not do: its
// folder takes no new file (this user may not write it, or it is full), the
// folder has the sticky bit and the file is another user's (the system
// refuses to rename over it), or the file has other names (hard links, which
// keep their file and see the new text). Its old contents are copied first
// to where a rescue goes (see rescue.h): the per-user state folder, else the
// temporary folder, else /tmp, the first that takes them whole; they are
// put back should the writing fail. The copy is removed once the new text is
// complete on the disk, or put back; if neither can be done, a line on
// standard error says where the old text is (and a process ended in the
// middle leaves it there: the next start on the document says so).
SaveResult save_file(const std::string& path, const char* data, std::size_t n, FileOps& ops);
// The same with the system's own file operations.
SaveResult save_file(const std::string& path, const char* data, std::size_t n);

// What a program knows of the file it saves to: what it held when the
// program last read or wrote it.
struct Known {
    bool exists = false; // there was a file then
    std::string bytes;   // its contents then
};

// A document's save: as save_file, but when the file holds other bytes than
// `before` (another program, or a second editor, changed it or made it since),
// that text is kept first in a file of its own beside the document,
// "<name>.save" (".1", ".2" ... added rather than over another file; in the
// state folder, else the temporary folder, when the document's folder takes
// none), whose path goes into `kept`. When it can be kept nowhere, nothing is
// written (cannot_write). The file is looked at again just before the new
// text takes its place.
SaveResult save_document(const std::string& path, const char* data, std::size_t n,
                         const Known& before, std::string& kept, FileOps& ops);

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

} // namespace tolu::io
