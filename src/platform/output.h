// Files of the host, read whole and written completely or not at all: for
// the tools' outputs and the headless runner's screenshots.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolu::host {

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

// "-" (or "") names standard input or output.
bool is_stdio(const std::string& name);

// The whole file; throws Error. read_input also takes "-" for standard input.
std::string read_file(const std::string& path);
std::string read_input(const std::string& name);

// One output file. When the path names a regular file, or nothing yet, the
// bytes go to a new temporary file beside it (its name is the output's name,
// ".tmp" and six random characters; created exclusively, so it never replaces
// a file) that takes the output's place only at commit(); a symbolic link is
// followed, and the file it names is the one replaced, keeping its mode (and
// owner where allowed). A device, a pipe, standard output ("-") or anything
// reached through /dev or /proc is written directly. A temporary file not
// committed is removed. Every write, flush and close is checked; failures
// throw Error naming the path.
class Output {
  public:
    explicit Output(std::string path);
    ~Output();
    Output(Output&& other) noexcept;
    Output& operator=(Output&& other) = delete;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void write(const void* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    // All is written: flushes to the disk and closes.
    void close();
    // Puts the temporary file in the output's place (after close()).
    void commit();

    const std::string& path() const { return path_; }
    // Whether the output is written directly rather than through a temporary file.
    bool direct() const { return temp_.empty(); }

  private:
    void fail(const char* what, int error) const;

    std::string path_;   // as named
    std::string target_; // the file replaced at commit (links followed)
    std::string temp_;   // the temporary file, or empty when direct
    int fd_ = -1;
    bool own_fd_ = true; // false for standard output
    bool committed_ = false;
};

// Whether an output named `path` would be written directly (see Output).
bool writes_directly(const std::string& path);

// Writes every file completely, then puts them all in place; when anything
// fails, no output file is replaced (names: "-" writes standard output).
void write_file(const std::string& path, std::string_view bytes);
void write_files(const std::vector<std::pair<std::string, std::string>>& files);

// The installed data file `name` in <prefix>/<datadir>/, where the running
// program is <prefix>/bin/...; empty when there is none.
std::string installed_data(const std::string& datadir, const std::string& name);

} // namespace tolu::host
