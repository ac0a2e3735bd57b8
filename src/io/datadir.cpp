// SPDX-License-Identifier: GPL-3.0-or-later
#include "datadir.h"

#include <system_error>

namespace tolu::io {

std::filesystem::path self_exe() {
    std::error_code ec;
    // The error code form does not throw: where /proc cannot be read, ec is set and callers get an
    // empty path to test for.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
}

std::string installed_datadir(const std::filesystem::path& exe, const std::filesystem::path& rel,
                              const std::string& name) {
    if (exe.empty() || !exe.has_parent_path()) return {};
    // Two steps up, then rel: /usr/bin/tolu with share/tolu gives /usr/share/tolu.
    std::filesystem::path dir = exe.parent_path().parent_path() / rel;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(dir / name, ec)) return {};
    return dir.lexically_normal().string();
}

std::string beside_program(const std::string& name) {
    std::filesystem::path exe = self_exe();
    if (exe.empty()) return {};
    std::error_code ec;
    std::filesystem::path there = exe.parent_path() / name;
    // A failed look-up counts as not there, since the error goes into ec and is dropped.
    return std::filesystem::is_regular_file(there, ec) ? there.string() : std::string();
}

std::string find_data(const std::string& name, const std::string& installed,
                      const std::function<bool(const std::string& path)>& there) {
    if (there(name)) return name;
    // Joined to an empty folder, name would come out unchanged and be asked about twice.
    if (installed.empty()) return {};
    std::string path = (std::filesystem::path(installed) / name).string();
    return there(path) ? path : std::string();
}

std::string find_data(const std::string& name, const std::string& installed) {
    return find_data(name, installed, [](const std::string& path) {
        // Links are followed, so a link to a regular file counts.
        std::error_code ec;
        return std::filesystem::is_regular_file(path, ec);
    });
}

} // namespace tolu::io
