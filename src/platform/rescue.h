// Keeping the unsaved text when the process dies of a fault (a crash): a
// segmentation fault, a bus error, an arithmetic or illegal-instruction trap,
// or an abort. The handler may only read memory and make plain system calls,
// so everything it needs is prepared beforehand.
#pragma once

#include <string>

namespace tolu::host {

// Where the editor's text is, and how to tell that it needs keeping.
struct Unsaved {
    char* const* text = nullptr; // the buffer (the editor's pointer to it)
    const int* size = nullptr;   // its length
    const int* saved = nullptr;  // non-zero: the text is on the disk already
    const int* named = nullptr;  // zero with an empty text: nothing to keep
    int most = 0;                // the longest text the buffer can hold
};

// Installs the handlers (once per process). On a crash the text goes to the
// rescue file, a line on standard error says where, and the signal then ends
// the process as it would have without this (the handler that was there
// before, a sanitizer's report say, or the default action and its core dump).
void keep_on_crash(const Unsaved& what);

// The rescue file: path (made absolute now), or path with ".1", ".2" ...
// appended when that exists; an existing file is never written.
void rescue_file(const std::string& path);

} // namespace tolu::host
