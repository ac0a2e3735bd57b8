// SPDX-License-Identifier: GPL-3.0-or-later
// tolu-script: the editor without a display. Keys come from a key script on
// standard input; screenshots go to PNG files.
#include "cli.h"
#include "clipboard.h"
#include "frame/program.h"
#include "io/datadir.h"
#include "io/output.h"
#include "key_script.h"
#include "machine/signals.h"
#include "script_host.h"
#include "setting.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

const std::string USAGE =
    std::string() +
    "usage: tolu-script [--shot FILE] [--hold] [--printer P] [DOCUMENT] < KEYSCRIPT\n"
    "The editor without a display, driven by the keys of a key script on standard\n"
    "input: printable characters are keys; <Enter>, <Tab>, <Esc>, <BS>, <Space>,\n"
    "<F1>..<F10>, <Left>, <Right>, <Up>, <Down>, <Home>, <End>, <PgUp>, <PgDn>,\n"
    "<Ins>, <Del>, <C-a>.. (Ctrl), <A-a>.. (Alt) and <lt> name keys; <shot FILE>\n"
    "writes the screen as a PNG when the editor next waits for a key; <pause MS>\n"
    "waits MS milliseconds, as a typist pausing. DOCUMENT is opened first (a new\n"
    "one of that name when there is no such file); DOCUMENT.txt is UTF-8 text,\n"
    "opened as a new document DOCUMENT.tlu, converted as a paste is.\n"
    "  --shot FILE  when the keys run out, write the screen to FILE\n"
    "  --hold       when the keys run out, wait for a signal (else exit 3)\n" +
    tolu::printers::HELP +
    "  --help       this text\n"
    "  --version    the version\n"
    "Exit status: the editor's (0 or 1), 3 when the keys ran out, 2 for bad usage.\n";

int usage(const std::string& why) {
    tolu::cli::bad_usage("tolu-script", why);
    return tolu::script::RUNNER_ERROR;
}

// A script of up to this much is read and checked whole before the editor
// starts (a fault in it ends the run before anything is done); the rest of a
// longer one as it is used.
constexpr std::size_t CHECKED_FIRST = 1 << 20;

// Standard input, a piece at a time. While it has nothing yet, the host
// (once there is one) has its turn when it has something to do meanwhile: a
// copy of the unsaved text that falls due.
std::size_t read_stdin(char* data, std::size_t n, tolu::script::ScriptHost* host) {
    for (;;) {
        if (int ms = host ? host->idle_ms() : -1; ms >= 0) {
            pollfd in{STDIN_FILENO, POLLIN, 0};
            int ready = ::poll(&in, 1, ms);
            if (ready == 0) host->idle();
            if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        }
        ssize_t got = ::read(STDIN_FILENO, data, n);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw std::runtime_error(std::string("cannot read the key script: ") +
                                     std::strerror(errno));
    }
}

} // namespace

int main(int argc, char** argv) {
    tolu::script::Options options;
    // the installed fonts and help, where the current folder has none
    options.data = tolu::io::installed_datadir(tolu::io::self_exe(), TOLU_DATADIR_REL);
    const char* document = nullptr;
    const char* printer = nullptr;
    bool flags = true; // until "--"
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg.empty()) {
            return usage("an empty document name");
        } else if (!flags || arg == "-" || arg[0] != '-') {
            if (document) return usage("one document at a time");
            document = argv[i];
        } else if (arg == "--") {
            flags = false;
        } else if (arg == "--version") {
            return tolu::cli::print_version("tolu-script");
        } else if (arg == "--hold") {
            options.hold = true;
        } else if (arg == "--shot") {
            if (++i == argc) return usage("--shot needs a file name");
            options.final_shot = argv[i];
            if (options.final_shot.empty()) return usage("--shot needs a file name");
        } else if (arg == "--printer") {
            if (++i == argc) return usage("--printer needs a printer (file, raw:QUEUE, pdf ...)");
            printer = argv[i];
        } else if (arg == "--help") {
            return tolu::cli::print("tolu-script", USAGE);
        } else {
            return usage(std::string(arg) + ": no such option");
        }
    }

    std::string why;
    std::optional<tolu::printers::Setting> setting = tolu::printers::choose(printer, why);
    if (!setting) return usage(why.c_str());

    tolu::script::ScriptHost* reading = nullptr; // the host, once there is one
    tolu::script::Reader reader(
        [&reading](char* data, std::size_t n) { return read_stdin(data, n, reading); });
    if (auto fault = reader.look_ahead(CHECKED_FIRST)) {
        if (fault->message.rfind("cannot read", 0) == 0)
            std::fprintf(stderr, "tolu-script: %s\n", fault->message.c_str());
        else
            std::fprintf(stderr, "tolu-script: %s\n",
                         tolu::script::describe(*fault, "stdin").c_str());
        return tolu::script::RUNNER_ERROR;
    }

    // From here on no signal ends the run without the text being kept,
    // whatever the editor waits for (see SignalWatch).
    tolu::io::ignore_write_signals();
    tolu::host::block_ending_signals();
    // UTF-8 text becomes a new document, as a paste of it would be typed
    std::optional<tolu::Made> made;
    if (document && tolu::clipboard::is_text_file(document)) {
        std::vector<std::string> messages;
        made = tolu::clipboard::text_file(document, options.data, messages);
        for (const std::string& m : messages) std::fprintf(stderr, "tolu-script: %s\n", m.c_str());
    }
    tolu::script::ScriptHost host(std::make_unique<tolu::script::ReadSteps>(reader, "stdin"),
                                  options);
    host.start_watch = [] {
        static auto* const watch = new tolu::host::SignalWatch; // until the process ends
        return watch;
    };
    host.on_signal = [](int) { tolu::host::rescue(); };
    reading = &host;
    host.use_printer(tolu::printers::port(*setting, [] { return tolu::editor::document_name(); }));
    tolu::host::install(&host);
    int status = made ? tolu::program(*made) : tolu::program(document);
    host.finish();
    std::fflush(nullptr);
    return status;
}
