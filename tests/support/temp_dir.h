// SPDX-License-Identifier: GPL-3.0-or-later
// A temporary folder for one test, removed with everything in it at the end
// unless the environment variable TOLU_KEEP_TMP is set (then its name is
// written to stderr). The one such helper of every test.
#pragma once

#include <filesystem>
#include <string>

namespace tolu::e2e {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A path inside the folder.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    // The same as a string, for a command line.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    // Writes a file in the folder; returns its path.
    std::filesystem::path write(const std::string& name, const std::string& content) const;
    // The content of a file in the folder; throws when it cannot be read.
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// A temporary folder that is also the current folder while it lives.
class InTempDir : public TempDir {
  public:
    InTempDir();
    ~InTempDir();
    InTempDir(const InTempDir&) = delete;
    InTempDir& operator=(const InTempDir&) = delete;

  private:
    std::filesystem::path old_;
};

} // namespace tolu::e2e
