// tolu: the editor in a window.
#include "cli.h"
#include "frame/program.h"
#include "io/datadir.h"
#include "platform/pc.h"
#include "sdl_host.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr const char* USAGE =
    "usage: tolu [FILE]\n"
    "The bilingual Malayalam and English editor, in a window. FILE is the document\n"
    "to open (a new one of that name when there is no such file); without it the\n"
    "editor starts on an empty document. Documents are opened from and saved to\n"
    "the current folder. Keys: F1 help, F2 save, F3 open, F4 save as, F5 script,\n"
    "F8 close, F10 print, Esc leave. See man tolu.\n"
    "  --help     this text\n"
    "  --version  the version\n";

} // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    // Once this is cleared, a leading dash no longer marks an option: "tolu -- -x" opens a
    // document named "-x".
    bool options = true; // until "--"
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            return tolu::cli::print("tolu", USAGE);
        } else if (options && arg == "--version") {
            return tolu::cli::print_version("tolu");
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            // A lone "-" is too short for this test and is taken as a document name.
            return tolu::cli::bad_usage("tolu", std::string(arg) + ": no such option");
        } else if (arg.empty()) {
            // An empty argument is refused even after "--".
            return tolu::cli::bad_usage("tolu", "an empty document name");
        } else if (file) {
            return tolu::cli::bad_usage("tolu", std::string("one document at a time, not ") + file +
                                                    " and " + argv[i]);
        } else {
            file = argv[i];
        }
    }
    // Constructed only once the arguments have passed, because the constructor already blocks
    // signals and starts a thread.
    tolu::sdl::SdlHost host(tolu::io::installed_datadir(tolu::io::self_exe(), TOLU_DATADIR_REL));
    // The address of a local is installed, so host has to outlive the call to program().
    tolu::host::install(&host);
    int status = tolu::program(file);
    // Reached only when program() returns; sysexit goes through the host's terminate, which does
    // the same shutdown and flush before it exits.
    host.shutdown();
    std::fflush(nullptr);
    return status;
}
