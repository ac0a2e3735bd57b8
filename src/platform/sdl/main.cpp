// tolu: the editor in a window.
#include "clipboard.h"
#include "frame/program.h"
#include "io/datadir.h"
#include "platform/pc.h"
#include "sdl_host.h"
#include "version.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* USAGE =
    "usage: tolu [FILE]\n"
    "The bilingual Malayalam and English editor, in a window. FILE is the document\n"
    "to open (a new one of that name when there is no such file); without it the\n"
    "editor starts on an empty document. FILE.txt is UTF-8 text: it opens as a new\n"
    "document FILE.tlu, converted as a paste is. Documents are opened from and\n"
    "saved to the current folder. Keys: F1 help, F2 save, F3 open, F4 save as,\n"
    "F5 script, F8 close, F10 print, Esc leave. See man tolu.\n"
    "  --help     this text\n"
    "  --version  the version\n";

} // namespace

int main(int argc, char** argv) {
    const char* file = nullptr;
    bool options = true; // until "--"
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (options && arg == "--version") {
            std::printf("tolu %s\n", tolu::version());
            return 0;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "tolu: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        } else if (arg.empty()) {
            std::fprintf(stderr, "tolu: an empty document name\n%s", USAGE);
            return 2;
        } else if (file) {
            std::fprintf(stderr, "tolu: one document at a time, not %s and %s\n%s", file, argv[i],
                         USAGE);
            return 2;
        } else {
            file = argv[i];
        }
    }
    std::string datadir = tolu::io::installed_datadir(tolu::io::self_exe(), TOLU_DATADIR_REL);
    // UTF-8 text becomes a new document, as a paste of it would be typed
    std::optional<tolu::Made> made;
    if (file && tolu::clipboard::is_text_file(file)) {
        std::vector<std::string> messages;
        made = tolu::clipboard::text_file(file, datadir, messages);
        for (const std::string& m : messages) std::fprintf(stderr, "tolu: %s\n", m.c_str());
    }
    tolu::sdl::SdlHost host(datadir);
    tolu::host::install(&host);
    int status = made ? tolu::program(*made) : tolu::program(file);
    host.shutdown();
    std::fflush(nullptr);
    return status;
}
