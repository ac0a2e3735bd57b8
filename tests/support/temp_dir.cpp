// SPDX-License-Identifier: GPL-3.0-or-later
#include "temp_dir.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace tolu::e2e {

// Makes a folder with a unique name for a test and removes it with the object. mkdtemp fills in
// the X's of its argument in place, so the pattern is copied to a writable buffer with a closing
// null, which then holds the real name. InTempDir's destructor runs before TempDir's: the process
// has left the folder when it is removed.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolu-e2e-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data()))
        throw std::runtime_error("cannot create a folder " + pattern + ": " + std::strerror(errno));
    path_ = name.data();
}

TempDir::~TempDir() {
    if (const char* keep = std::getenv("TOLU_KEEP_TMP"); keep && *keep) {
        std::fprintf(stderr, "kept %s\n", path_.c_str());
        return;
    }
    // With an error_code a failed removal is ignored rather than thrown out of a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& content) const {
    std::filesystem::path p = path_ / name;
    std::ofstream out(p, std::ios::binary);
    out << content;
    // Closing flushes the buffer, so that the test below also sees a failure of the last write.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + p.string());
    return p;
}

std::string TempDir::read(const std::string& name) const {
    std::filesystem::path p = path_ / name;
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(path_ / name);
}

InTempDir::InTempDir() : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(path());
}

InTempDir::~InTempDir() {
    std::error_code ec;
    std::filesystem::current_path(old_, ec);
}

} // namespace tolu::e2e
