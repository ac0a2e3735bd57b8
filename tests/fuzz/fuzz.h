// What the fuzz targets share: a finding ends the run with its reason, so
// that libFuzzer keeps the input that led to it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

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

} // namespace tolu::fuzz
