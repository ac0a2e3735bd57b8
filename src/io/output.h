// SPDX-License-Identifier: GPL-3.0-or-later
// Files of the host, read whole and written completely or not at all: for
// the tools' outputs and the headless runner's screenshots.
#pragma once

#include "files.h"

#include <csignal>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolu::io {

// What went wrong, and where: a file and a line (0 when no line applies; an
// empty file name when no file applies).
class Error : public std::runtime_error {
  public:
    Error(const std::string& file, int line, const std::string& message);
    const std::string& file() const { return file_; }
    int line() const { return line_; }

  private:
    std::string file_;
    int line_;
};

// An input longer than the most the reader takes (read_file and read_input
// with a maximum).
class TooLong : public Error {
  public:
    TooLong(const std::string& file, std::size_t limit);
    std::size_t limit() const { return limit_; }

  private:
    std::size_t limit_;
};

// "-" (or "") names standard input or output.
bool is_stdio(const std::string& name);

// An input file read piece by piece, for inputs too long to hold whole (or
// that never end, such as a device). Throws Error naming the file.
class Input {
  public:
    explicit Input(const std::string& path);
    // The file, or standard input for "-" (named "<stdin>").
    static Input open(const std::string& name);
    ~Input();
    Input(Input&& other) noexcept;
    Input& operator=(Input&&) = delete;
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Up to size bytes; fewer only at the end of the input, 0 there.
    std::size_t read(void* data, std::size_t size);
    // The bytes up to the end, or TooLong when there are more than max (having
    // read max + 1 of them).
    std::string read_all(std::size_t max);
    const std::string& name() const { return name_; }

  private:
    Input(int fd, std::string name, bool own) : fd_(fd), own_(own), name_(std::move(name)) {}
    int fd_;
    bool own_;
    std::string name_;
};

// The whole file; throws Error. read_input also takes "-" for standard input.
// With a maximum, a longer input is refused with TooLong after reading one
// byte more than the maximum, however long it is.
std::string read_file(const std::string& path);
std::string read_file(const std::string& path, std::size_t max);
std::string read_input(const std::string& name);
std::string read_input(const std::string& name, std::size_t max);

// "1 MiB (1048576 bytes)", "9999 bytes": a limit as the tools state it.
std::string size_in_words(std::size_t bytes);

// How an output that is a FIFO is opened: waiting until a reader opens it,
// as the programs of a pipeline do; or at once, a FIFO that nobody reads
// being an error (for a program that must not hang on it).
enum class Opening { wait, at_once };

// One output file of a tool. When the path names a regular file, or nothing
// yet, the bytes go through a Replacement (files.h) named OUTPUT_TEMPS: a new
// temporary file beside it, the output's name, ".tmp" and six random
// characters ("long-na~1f3a09c2.tmpa8Kz3Q" where that would pass the folder's
// limit), that takes the output's place only at commit(), with the editor's
// saves' rules for links, permissions and owners. A device, a pipe, standard
// output ("-") or anything else reached through /dev or /proc is written
// directly; a name of one of this process's open files (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N: see descriptor_named) is that descriptor, as
// it is open. A temporary file not committed is removed. Every write, flush
// and close is checked; failures throw Error naming the path.
class Output {
  public:
    explicit Output(std::string path, Opening opening = Opening::wait);
    ~Output();
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) = delete;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // All is written: flushes to the disk and closes.
    void close();
    // All is written: closes without the flush to the disk, and the output
    // then holds no descriptor (a tool may have thousands waiting for their
    // commit). flush_together() flushes them; commit() of one that was not
    // flushes it first on its own.
    void close_unflushed();
    // Puts the temporary file in the output's place (after close()).
    void commit();

    const std::string& path() const { return path_; }
    // Whether the output is written directly rather than through a temporary file.
    bool direct() const { return !replacement_; }

  private:
    void fail(const char* what, int error) const;

    std::string path_; // as named
    // the new file until commit; none when written directly
    friend void flush_together(const std::vector<Output*>& outputs);
    void flush_now();

    std::unique_ptr<Replacement> replacement_;
    bool unflushed_ = false; // closed with close_unflushed, not flushed since
    int fd_ = -1;
    bool own_fd_ = true; // false for standard output
    long slot_ = -1;     // the temporary file's place among those removed on a signal
};

// Flushes to the disk the outputs closed with close_unflushed(): once for
// each file system their temporaries are on (syncfs), rather than once a
// file. Throws Error naming a file when a flush fails.
void flush_together(const std::vector<Output*>& outputs);

// The signals that come from outside and end a process by default: SIGHUP,
// SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
// SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals. The editor's
// hosts and the tools take the same ones. (SIGKILL cannot be taken; the
// faults of the program itself, SIGSEGV and the like, are no signal from
// outside.)
sigset_t ending_signals();

// SIGPIPE and SIGXFSZ ignored: a write to a pipe nobody reads, or past the
// file-size limit, then fails (EPIPE, EFBIG) and is handled as any failed
// write, instead of ending the process. For the editor's hosts and the tools.
void ignore_write_signals();

// For the tools: when one of the ending signals ends the process, the
// temporary files of the outputs not yet committed are removed first, and the
// process then ends as the signal would have ended it (its default action). A
// signal that is ignored when this is called (nohup) stays ignored. The write
// signals are ignored (ignore_write_signals), so that a write to a closed
// pipe or past the file size limit fails as an error that the tool reports. For a
// program with one thread: the list of temporary files is changed with these
// signals blocked in the thread that changes it.
void remove_temporaries_on_signals();

// The name of the temporary file for an output called `name` in a folder whose
// names take at most name_max bytes: name + ".tmpXXXXXX", or when that is too
// long the name's first bytes (whole UTF-8 characters), "~" and eight hex
// digits of a hash of the whole name, then ".tmpXXXXXX". A name that does not
// fit itself gives "".
std::string temporary_name(const std::string& name, std::size_t name_max);

// Whether an output named `path` would be written directly (see Output).
bool writes_directly(const std::string& path);

// Writes every file completely, then puts them all in place; when anything
// fails, no output file is replaced (names: "-" writes standard output).
void write_file(const std::string& path, std::string_view bytes, Opening opening = Opening::wait);
void write_files(const std::vector<std::pair<std::string, std::string>>& files);

// For a tool's command line: what is wrong with the names of its files, ""
// when nothing is. An output's name may not be empty ("" would be standard
// output unasked), and each output must be a file of its own, neither
// another output nor an input: the same name, a link to it, a hard link, or
// a name of the same open file (/dev/stdout and "-"). A device (a terminal,
// /dev/null) may take several. "-" is standard input among the inputs,
// standard output among the outputs.
std::string check_names(const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs);

// The installed data file `name` in <prefix>/<datadir>/, where the running
// program is <prefix>/bin/...; empty when there is none.
std::string installed_data(const std::string& datadir, const std::string& name);

} // namespace tolu::io
