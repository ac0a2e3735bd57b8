// SPDX-License-Identifier: GPL-3.0-or-later
// What every program's command line shares: --help and --version written to
// standard output, where a failed write is an error; bad usage said in one
// line that names what is wrong, and one that points to --help.
#pragma once

#include <string>

namespace tolu::cli {

constexpr int BAD_USAGE = 2;

// Writes text to standard output and flushes it. 0, or 1 when the write
// failed (a full disk, a closed pipe): said as "program: write error: why".
int print(const char* program, const std::string& text);

// "program VERSION", as print writes it.
int print_version(const char* program);

// "program: message" and "Try 'program --help' for more information." on
// standard error; returns BAD_USAGE.
int bad_usage(const char* program, const std::string& message);

} // namespace tolu::cli
