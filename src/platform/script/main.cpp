// tolu-script: the editor without a display. Keys come from a key script on
// standard input; screenshots go to PNG files.
#include "frame/program.h"
#include "io/datadir.h"
#include "key_script.h"
#include "platform/signals.h"
#include "script_host.h"
#include "version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char* USAGE =
    "usage: tolu-script [--shot FILE] [--hold] [DOCUMENT] < KEYSCRIPT\n"
    "The editor without a display, driven by the keys of a key script on standard\n"
    "input: printable characters are keys; <Enter>, <Tab>, <Esc>, <BS>, <Space>,\n"
    "<F1>..<F10>, <Left>, <Right>, <Up>, <Down>, <Home>, <End>, <PgUp>, <PgDn>,\n"
    "<Ins>, <Del>, <C-a>.. (Ctrl), <A-a>.. (Alt) and <lt> name keys; <shot FILE>\n"
    "writes the screen as a PNG when the editor next waits for a key; <pause MS>\n"
    "waits MS milliseconds, as a typist pausing. DOCUMENT is opened first (a new\n"
    "one of that name when there is no such file).\n"
    "  --shot FILE  when the keys run out, write the screen to FILE\n"
    "  --hold       when the keys run out, wait for a signal (else exit 3)\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "Exit status: the editor's (0 or 1), 3 when the keys ran out, 2 for bad usage.\n";

// Returns the exit status instead of exiting, so that main can return it directly.
int usage(const char* why) {
    std::fprintf(stderr, "tolu-script: %s\n%s", why, USAGE);
    return tolu::script::RUNNER_ERROR;
}

// fread gives 0 both at the end of the input and on an error; ferror tells the two apart. What was
// read before an error stays in text.
bool read_all(std::FILE* in, std::string& text) {
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
    return !std::ferror(in);
}

} // namespace

int main(int argc, char** argv) {
    tolu::script::Options options;
    // the installed fonts and help, where the current folder has none
    options.data = tolu::io::installed_datadir(tolu::io::self_exe(), TOLU_DATADIR_REL);
    const char* document = nullptr;
    // After "--" an argument that begins with '-' is taken as the document.
    bool flags = true; // until "--"
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Tested before the next branch, which reads arg[0] and needs at least one character.
        if (arg.empty()) {
            return usage("an empty document name");
        } else if (!flags || arg == "-" || arg[0] != '-') {
            // A lone "-" also gets here and is an ordinary document name, not standard input.
            if (document) return usage("one document at a time");
            document = argv[i];
        } else if (arg == "--") {
            flags = false;
        } else if (arg == "--version") {
            std::printf("tolu-script %s\n", tolu::version());
            return 0;
        } else if (arg == "--hold") {
            options.hold = true;
        } else if (arg == "--shot") {
            // Takes the next argument whatever it looks like: "--shot --hold" names a file
            // "--hold" and does not set hold.
            if (++i == argc) return usage("--shot needs a file name");
            options.final_shot = argv[i];
            if (options.final_shot.empty()) return usage("--shot needs a file name");
        } else if (arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else {
            return usage(("unknown argument " + std::string(arg)).c_str());
        }
    }

    // The whole script is read and parsed before the editor starts, so a fault in its last line
    // still ends the run with RUNNER_ERROR before the first key is played.
    std::string text;
    if (!read_all(stdin, text)) {
        std::fprintf(stderr, "tolu-script: cannot read the key script: %s\n", std::strerror(errno));
        return tolu::script::RUNNER_ERROR;
    }
    tolu::script::Parsed script = tolu::script::parse(text);
    if (script.error) {
        std::fprintf(stderr, "tolu-script: %s\n",
                     tolu::script::describe(*script.error, "stdin").c_str());
        return tolu::script::RUNNER_ERROR;
    }

    // From here on no signal ends the run without the text being kept.
    tolu::host::ignore_write_signals();
    // ScriptHost looks for ending signals only at certain calls. Blocked, a signal that comes
    // between two looks stays pending until the next one; unblocked, it would act at once and
    // on_signal would not run.
    tolu::host::block_ending_signals();
    tolu::script::ScriptHost host(std::move(script.steps), options);
    // Set before the editor starts, because the host calls it only if it is set when the signal is
    // taken.
    host.on_signal = [](int) { tolu::host::rescue(); };
    tolu::host::install(&host);
    // Comes back only when the editor returns by itself. When the keys run out or a signal is
    // taken, the host ends the process from inside this call, after reporting the tone and
    // flushing on its own.
    int status = tolu::program(document);
    host.finish();
    std::fflush(nullptr);
    return status;
}
