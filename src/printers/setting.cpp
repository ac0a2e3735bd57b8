// SPDX-License-Identifier: GPL-3.0-or-later
#include "setting.h"

#ifdef TOLU_HAVE_CUPS
#include "cups_port.h"
#endif

#include <cstdlib>

namespace tolu::printers {

// Turns the text that names a printer into a checked Setting, and a Setting into the port object
// that prints. choose picks the text and hands it to parse, which judges the wording alone and
// does not ask whether a queue or path exists. A refusal comes back as nullopt with the reason in
// why, which stays untouched on success. Without TOLU_HAVE_CUPS, parse refuses both queue kinds
// and port has no case for them, so the two must change together.
const char* const HELP =
    "  --printer P  where F10 prints (else $TOLU_PRINTER, else file):\n"
    "               file        the file tolu.prn in the starting folder, appended\n"
    "                           to (file:PATH another file, a FIFO or a device)\n"
    "               raw:QUEUE   a print queue of the system (CUPS) that takes the\n"
    "                           ESC/P bytes as they are: a 9-pin dot-matrix printer\n"
    "               pdf[:QUEUE] any other printer: the page as PDF, upright, on the\n"
    "                           queue or the default one (lpstat -p -d lists them)\n";

bool has_queues() {
#ifdef TOLU_HAVE_CUPS
    return true;
#else
    return false;
#endif
}

std::optional<Setting> parse(std::string_view text, std::string& why) {
    // Splits at the first colon only, so "file:a:b" gives "a:b". Both "pdf" and "pdf:" give an
    // empty string, which is why the callers compare text with the bare word to tell them apart;
    // "pdfx" gives nullopt.
    auto after = [&](std::string_view kind) -> std::optional<std::string> {
        if (text == kind) return std::string();
        if (text.size() > kind.size() && text.substr(0, kind.size()) == kind &&
            text[kind.size()] == ':')
            return std::string(text.substr(kind.size() + 1));
        return std::nullopt;
    };
    Setting s;
    if (auto path = after("file")) {
        s.name = *path;
        if (text != "file" && s.name.empty()) {
            why = "file: needs a path after it (file:PATH), or file alone for tolu.prn";
            return std::nullopt;
        }
        return s;
    }
    std::optional<std::string> queue;
    if ((queue = after("raw"))) {
        s.kind = Setting::Kind::raw;
        if (queue->empty()) {
            why = "raw needs the dot-matrix printer's queue: raw:QUEUE (lpstat -p lists them)";
            return std::nullopt;
        }
    } else if ((queue = after("pdf"))) {
        s.kind = Setting::Kind::pdf;
        if (text != "pdf" && queue->empty()) {
            why = "pdf: needs a queue after it (pdf:QUEUE), or pdf alone for the default one";
            return std::nullopt;
        }
    } else {
        why = "must be file, file:PATH, raw:QUEUE, pdf or pdf:QUEUE";
        return std::nullopt;
    }
    // CUPS names: printable, no space, slash, hash (lpadmin refuses them)
    for (char c : *queue)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '#' || c == 127) {
            // Bytes from 128 up pass: without the unsigned cast they could be negative and count
            // as below the space.
            why = "a print queue's name has no spaces, /, # or control characters";
            return std::nullopt;
        }
    // Comes after the name checks, so a malformed queue name is reported first; file settings have
    // already returned.
    if (!has_queues()) {
        why = "this build prints on no print queue (it was made without libcups): only file";
        return std::nullopt;
    }
    s.name = *queue;
    return s;
}

std::optional<Setting> choose(const char* option, std::string& why) {
    const char* env = std::getenv("TOLU_PRINTER");
    // An empty TOLU_PRINTER counts as unset, but an empty option still goes to parse and is
    // refused.
    if (!option && (!env || !*env)) return Setting{};
    std::string value = option ? option : env;
    std::optional<Setting> s = parse(value, why);
    if (!s) why = (option ? "--printer " : "TOLU_PRINTER=") + value + ": " + why;
    return s;
}

std::unique_ptr<host::PrinterPort> port(const Setting& setting,
                                        std::function<std::string()> title) {
    switch (setting.kind) {
    case Setting::Kind::file:
        if (setting.name.empty()) return nullptr;
        return std::make_unique<host::PrinterDevice>(setting.name);
#ifdef TOLU_HAVE_CUPS
    case Setting::Kind::raw:
        return std::make_unique<CupsPort>(setting.name, CupsPort::Format::raw, std::move(title));
    case Setting::Kind::pdf:
        return std::make_unique<CupsPort>(setting.name, CupsPort::Format::pdf, std::move(title));
#endif
    // Without libcups, raw and pdf end here; parse lets neither through in such a build.
    default:
        return nullptr;
    }
}

} // namespace tolu::printers
