// SPDX-License-Identifier: GPL-3.0-or-later
// tolu: the editor in a window.
#include "cli.h"
#include "clipboard.h"
#include "frame/program.h"
#include "io/datadir.h"
#include "machine/pc.h"
#include "sdl_host.h"
#include "setting.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Starting from an empty std::string makes every + a string concatenation, as two bare literals
// could not be added.
const std::string USAGE =
    std::string() +
    "usage: tolu [--printer P] [FILE]\n"
    "The bilingual Malayalam and English editor, in a window. FILE is the document\n"
    "to open (a new one of that name when there is no such file); without it the\n"
    "editor starts on an empty document. FILE.txt is UTF-8 text: it opens as a new\n"
    "document FILE.tlu, converted as a paste is. Documents are opened from and\n"
    "saved to the current folder. Keys: F1 help, F2 save, F3 open, F4 save as,\n"
    "F5 script, F8 close, F10 print, Esc leave. See man tolu.\n" +
    tolu::printers::HELP +
    "  --help       this text\n"
    "  --version    the version\n";

} // namespace

// Arguments are read to the end before anything is opened, so help, version and usage errors
// return without a window. Then come the printer setting, any text conversion, and the host, which
// must be installed before the program runs.
int main(int argc, char** argv) {
    const char* file = nullptr;
    const char* printer = nullptr;
    // After "--" a leading dash is part of a name: "tolu -- --help" opens a document called
    // --help.
    bool options = true; // until "--"
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            return tolu::cli::print("tolu", USAGE);
        } else if (options && arg == "--printer") {
            // Stepping i here consumes the value, so the loop never takes it for a document. A
            // repeated --printer replaces the earlier one.
            if (++i == argc)
                return tolu::cli::bad_usage("tolu",
                                            "--printer needs a printer (file, raw:QUEUE, pdf ...)");
            printer = argv[i];
        } else if (options && arg == "--version") {
            return tolu::cli::print_version("tolu");
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // The size test lets a lone "-" through as a document name.
            return tolu::cli::bad_usage("tolu", std::string(arg) + ": no such option");
        } else if (arg.empty()) {
            return tolu::cli::bad_usage("tolu", "an empty document name");
        } else if (file) {
            return tolu::cli::bad_usage("tolu", std::string("one document at a time, not ") + file +
                                                    " and " + argv[i]);
        } else {
            file = argv[i];
        }
    }
    std::string why;
    // printer is still null here when the option was not given.
    std::optional<tolu::printers::Setting> setting = tolu::printers::choose(printer, why);
    if (!setting) return tolu::cli::bad_usage("tolu", why);
    std::string datadir = tolu::io::installed_datadir(tolu::io::self_exe(), TOLU_DATADIR_REL);
    // UTF-8 text becomes a new document, as a paste of it would be typed
    std::optional<tolu::Made> made;
    // made stays empty for any other file, and the name itself then goes to the program below.
    if (file && tolu::clipboard::is_text_file(file)) {
        std::vector<std::string> messages;
        made = tolu::clipboard::text_file(file, datadir, messages);
        for (const std::string& m : messages) std::fprintf(stderr, "tolu: %s\n", m.c_str());
    }
    tolu::sdl::SdlHost host(datadir);
    // A function is passed, not a name, because no document is open yet.
    host.use_printer(tolu::printers::port(*setting, [] { return tolu::editor::document_name(); }));
    tolu::host::install(&host);
    // The status is kept so that shutdown and the flush of all output streams come before the
    // return.
    int status = made ? tolu::program(*made) : tolu::program(file);
    host.shutdown();
    std::fflush(nullptr);
    return status;
}
