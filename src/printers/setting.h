// SPDX-License-Identifier: GPL-3.0-or-later
// Which printer F10 prints on: a setting read at start, from the command
// line (--printer) or the environment (TOLU_PRINTER). The print job's bytes
// are the same for each: the ESC/P stream of the driver.
#pragma once

#include "machine/printer_device.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolu::printers {

struct Setting {
    enum class Kind {
        file, // a printer file, appended to: tolu.prn in the starting folder, or PATH
        raw,  // a print queue (CUPS) that takes the ESC/P bytes as they are: a 9-pin printer
        pdf,  // a print queue (or the default one) that takes PDF: any other printer
    } kind = Kind::file;
    // file: the path ("": tolu.prn); raw: the queue; pdf: the queue ("": the default)
    std::string name;
};

// "file", "file:PATH", "raw:QUEUE", "pdf" or "pdf:QUEUE"; none, and `why`,
// for anything else.
std::optional<Setting> parse(std::string_view text, std::string& why);

// The setting: --printer's value when given (option, else null), else
// TOLU_PRINTER's when set, else the file tolu.prn. None and why for a bad one,
// named by where it came from ("--printer x: ...", "TOLU_PRINTER=x: ...").
std::optional<Setting> choose(const char* option, std::string& why);

// The port for a setting other than the default file (null for that: the
// host's own tolu.prn). title() names each job (the document's name).
std::unique_ptr<host::PrinterPort> port(const Setting& setting, std::function<std::string()> title);

// The lines of --help that tell of it, and the names of the queues there are.
extern const char* const HELP;

// Whether this build prints on print queues (it has libcups).
bool has_queues();

} // namespace tolu::printers
