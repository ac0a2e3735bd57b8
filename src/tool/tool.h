// SPDX-License-Identifier: GPL-3.0-or-later
// What the command-line tools share: one error type, the exit statuses, the
// main wrapper, reading whole files, and writing output files completely or
// not at all.
#pragma once

#include "io/output.h"
#include "io/png.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolu::tool {

// Exit statuses of every tool.
constexpr int DONE = 0;
constexpr int BAD_DATA = 1; // bad input, or an output that could not be written
constexpr int BAD_USAGE = 2;

// Thrown for a command line the tool does not take; the message says what is
// wrong with it ("--dpi 5000: must be from 10 to 720").
struct Usage {
    std::string message;
};

// The tool's main: --help anywhere among the arguments prints `usage` on
// standard output, --version "program VERSION", both with status 0 (1 when
// standard output cannot take them) and nothing else done. Otherwise it runs
// body and turns what it throws into a message and an exit status: Usage
// prints "program: message" and a line pointing to --help (status 2); Error
// and other exceptions print "program: message" (status 1). Otherwise body's
// own status. First it sets the signals
// up for the outputs (see io::remove_temporaries_on_signals): a tool
// stopped by a signal leaves no temporary file, and a write to a closed pipe
// is an error, not the end.
int run(const char* program, const char* usage, int argc, char** argv,
        const std::function<int()>& body);

// Prints "program: message" on standard error.
void report(const char* program, const std::string& message);

// PNG images encoded in memory (throws Error on an encoder failure).
// Grey: one byte per pixel, 0 black to 255 white, written with `bits` bits per
// pixel (1 or 8; with 1, a pixel is white when its byte is 128 or more).
inline std::string png_grey(int width, int height, const std::uint8_t* pixels, int bits = 8) {
    return io::png::encode_grey(width, height, pixels, bits);
}
// Palette: one index per pixel; palette entries are 0xRRGGBB.
inline std::string png_indexed(int width, int height, const std::uint8_t* pixels,
                               const std::uint32_t* palette, int colours) {
    return io::png::encode_indexed(width, height, pixels, palette, colours);
}

// Files: the platform's (see io/output.h).
using io::check_names;
using io::Error;
using io::flush_together;
using io::Input;
using io::installed_data;
using io::is_stdio;
using io::Output;
using io::read_file;
using io::read_input;
using io::size_in_words;
using io::TooLong;
using io::write_file;
using io::write_files;
using io::writes_directly;

} // namespace tolu::tool
