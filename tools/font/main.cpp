// SPDX-License-Identifier: GPL-3.0-or-later
// tolu-font: compiles the font source into qzxmal1.fnt and qzxmal1.ref, turns
// them back into source, and draws pictures with the font.
#include "font.h"
#include "render.h"
#include "tool.h"

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tolu::font;
using tolu::tool::Usage;

// Turns the command line into one font operation. run looks the command up in a table,
// parse_arguments sorts the rest into options and file names, and the number of files and clashes
// between inputs and outputs are checked before any file is read. Wrong usage leaves these
// functions as a thrown Usage. main passes run as a lambda to tolu::tool::run, together with the
// usage text.
constexpr const char* USAGE =
    "usage: tolu-font compile SOURCE FNT REF\n"
    "       tolu-font decode FNT REF SOURCE [--names SOURCE]\n"
    "       tolu-font specimen SOURCE OUT.png\n"
    "       tolu-font chart SOURCE OUT.png\n"
    "       tolu-font render SOURCE TEXTFILE OUT.png [--scale N] [--width PX] [--english]\n"
    "  --scale N      render: every pixel N x N (1 to 16)\n"
    "  --width PX     render: the page's width in pixels (40 to 4096)\n"
    "Limits: every input (font source, font file, text) is read up to 1 MiB\n"
    "(1048576 bytes), a longer one is refused; render draws at most 67108864\n"
    "pixels (64 Mi).\n"
    "Every output is written to a new temporary file beside it (its name and .tmp\n"
    "and six random characters; a name too long for that is shortened, with a\n"
    "hash of it) and put in place only when all outputs are complete; a device or\n"
    "a pipe is written directly. Stopped by a signal, it leaves no temporary file.\n"
    "Exit status: 0 done, 1 bad input or output, 2 bad usage.\n";

// The values set here hold when an option is absent, and an empty names means that decode has no
// source of glyph names. positional keeps the files in the order given, which run relies on when
// it indexes them.
struct Arguments {
    std::vector<std::string> positional;
    std::string names;
    int scale = 1;
    int width = 640;
    bool english = false;
};

// Reads all of s as a decimal number from low to high, both included. from_chars skips no spaces
// and takes no plus sign, so "+5" is refused as not a whole number. For --width, "5000" is whole
// but above 4096 and gets the range message.
int number(const std::string& option, const std::string& s, int low, int high) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    std::string range = std::to_string(low) + " to " + std::to_string(high);
    bool whole = end == s.data() + s.size();
    // A number too big for int leaves value unchanged at 0, so overflow has to be told from the
    // error code and not from value.
    if (ec == std::errc::result_out_of_range ||
        (ec == std::errc() && whole && (value < low || value > high)))
        throw Usage{option + " " + s + ": must be from " + range};
    // What is left here has no number at its start, as "abc", or something after it, as "12x",
    // where end stops at the x.
    if (ec != std::errc() || !whole)
        throw Usage{option + " " + s + ": not a whole number (one from " + range + ")"};
    return value;
}

// Options may stand anywhere after the command; each command takes only its own.
Arguments parse_arguments(const std::string& command, int argc, char** argv) {
    Arguments a;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        bool has_value = i + 1 < argc;
        // The next argument is taken as the value whatever it looks like: "--scale -3" hands "-3"
        // to number, which refuses it as out of range. An option given twice keeps its last value.
        if (arg == "--names" && command == "decode" && has_value) {
            a.names = argv[++i];
        } else if (arg == "--scale" && command == "render" && has_value) {
            a.scale = number(arg, argv[++i], 1, 16);
        } else if (arg == "--width" && command == "render" && has_value) {
            a.width = number(arg, argv[++i], 40, 4096);
        } else if (arg == "--english" && command == "render") {
            a.english = true;
        } else if (!has_value &&
                   ((arg == "--names" && command == "decode") ||
                    ((arg == "--scale" || arg == "--width") && command == "render"))) {
            // Reached only when the option is the last argument, because the branches above need
            // has_value.
            throw Usage{arg + ": a value must follow"};
        } else if (arg.size() > 1 && arg[0] == '-') {
            // An option that belongs to another command ends here too. A lone "-" is one character
            // long and so counts as a file name.
            throw Usage{arg + ": no such option for " + command};
        } else {
            a.positional.push_back(arg);
        }
    }
    return a;
}

// Each command and the files it takes.
struct Command {
    const char* name;
    const char* operands;
    std::size_t count;
};
// count must agree with the names in operands, since run checks against the one and prints the
// other. A new command also needs its name in COMMAND_NAMES and its own branch in run, where the
// final else takes whatever is not named before it as render.
constexpr Command COMMANDS[] = {{"compile", "SOURCE FNT REF", 3},
                                {"decode", "FNT REF SOURCE", 3},
                                {"specimen", "SOURCE OUT.png", 2},
                                {"chart", "SOURCE OUT.png", 2},
                                {"render", "SOURCE TEXTFILE OUT.png", 3}};
constexpr const char* COMMAND_NAMES = "compile, decode, specimen, chart or render";

int run(int argc, char** argv) {
    if (argc < 2) throw Usage{std::string("a command must be named (") + COMMAND_NAMES + ")"};
    std::string command = argv[1];
    const Command* known = nullptr;
    for (const Command& c : COMMANDS)
        if (command == c.name) known = &c;
    if (!known) throw Usage{command + ": no such command (" + COMMAND_NAMES + ")"};
    Arguments a = parse_arguments(command, argc, argv);
    const std::vector<std::string>& p = a.positional;
    // The count must match exactly, which is what makes the p[0] to p[2] lookups below valid for
    // each command.
    if (p.size() != known->count)
        throw Usage{command + " takes " + std::to_string(known->count) + " files (" +
                    known->operands + "), not " + std::to_string(p.size())};
    // the outputs are the last names; decode's --names is an input too
    const std::size_t outputs = command == "compile" ? 2 : 1;
    if (p.size() >= outputs) {
        // For compile with files a, b and c this gives in = {a} and out = {b, c}; for render it
        // gives two inputs and one output.
        std::vector<std::string> in(p.begin(), p.end() - static_cast<long>(outputs));
        if (!a.names.empty()) in.push_back(a.names);
        std::vector<std::string> out(p.end() - static_cast<long>(outputs), p.end());
        if (std::string why = tolu::tool::check_names(in, out); !why.empty()) throw Usage{why};
    }
    if (command == "compile") {
        compile(p[0], p[1], p[2]);
    } else if (command == "decode") {
        decode(p[0], p[1], p[2], a.names);
    } else if (command == "specimen") {
        specimen(read_source(p[0])).save(p[1]);
    } else if (command == "chart") {
        chart(read_source(p[0])).save(p[1]);
    } else {
        Font font = read_source(p[0]);
        render_text(font, read_input_file(p[1]), !a.english, a.width, a.scale).save(p[2]);
    }
    return tolu::tool::DONE;
}

} // namespace

int main(int argc, char** argv) {
    return tolu::tool::run("tolu-font", USAGE, argc, argv, [&] { return run(argc, argv); });
}
