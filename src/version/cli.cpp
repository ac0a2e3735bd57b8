// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli.h"

#include "version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolu::cli {

int print(const char* program, const std::string& text) {
    // Cleared so that an older error is not given as the reason below.
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Short text may only reach stdio's buffer in fwrite; a full disk then shows at the flush, so
    // both results count.
    if (std::fflush(stdout) == 0 && written && !std::ferror(stdout)) return 0;
    // EIO when the failure left errno at 0.
    int why = errno ? errno : EIO;
    std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(why));
    return 1;
}

int print_version(const char* program) {
    return print(program, std::string(program) + " " + version() + "\n");
}

int bad_usage(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program,
                 message.empty() ? "bad usage" : message.c_str(), program);
    return BAD_USAGE;
}

} // namespace tolu::cli
