// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a finding ends the run with its reason, so
// that libFuzzer keeps the input that led to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tolu::fuzz {

[[noreturn]] inline void finding(const std::string& what, const std::string& detail = {}) {
    std::fprintf(stderr, "\nFINDING: %s\n", what.c_str());
    if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
    std::fflush(stderr);
    std::abort();
}

// The inputs live in memory; the editor's own console output would only slow
// the run down.
inline void quiet_stdout() {
    static bool done = [] { return std::freopen("/dev/null", "w", stdout) != nullptr; }();
    (void)done;
}

// The targets that start the editor give it a folder of its own for every
// input (the font files, the documents it saves, each save flushed to the
// disk): where the system has a memory file system and no other folder is
// asked for, there.
inline void temp_in_memory() {
    static bool done = [] {
        if (!std::getenv("TMPDIR") && access("/dev/shm", W_OK | X_OK) == 0)
            return setenv("TMPDIR", "/dev/shm", 0) == 0;
        return false;
    }();
    (void)done;
}

} // namespace tolu::fuzz
