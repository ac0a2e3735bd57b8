// Keeping the unsaved text when the process is ended from outside (a
// signal, the window system going away) or dies of a fault (a crash: a
// segmentation fault, a bus error, an arithmetic, illegal-instruction or
// trace trap, a bad system call, an abort). A fault's handler may only read
// memory and make plain system calls, so everything it needs is prepared
// beforehand, and the ordinary rescue goes the same way.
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

// Installs the crash handlers (once per process; they run on a stack of
// their own in the calling thread, so that a stack overflow is kept too)
// and notes what to keep. On
// a crash the text is kept (see keep_unsaved), and the signal then ends the
// process as it would have without this (the handler that was there before,
// a sanitizer's report say, or the default action and its core dump).
void keep_on_crash(const Unsaved& what);

// The rescue file: path (made absolute now), or path with ".1", ".2" ...
// appended when that exists; an existing file is never written.
void rescue_file(const std::string& path);

// Where the text goes when the rescue file's folder cannot take it (it is
// read-only, removed or full): a file of the same name in the per-user state
// folder ($XDG_STATE_HOME/tolu, else ~/.local/state/tolu), then in the
// temporary folder ($TMPDIR, else /tmp), then in /tmp. Read from the
// environment now.
void rescue_places();

// Whether there is unsaved text to keep: the text is not on the disk as it
// is, and it is not an empty document that was never named. The one answer
// to that question, for the rescues and for a host that asks before it lets
// the editor go (the browser page). Only reads memory: a signal handler may
// ask.
bool unsaved();

enum class Kept { nothing, kept, lost };

// Keeps the unsaved text, if there is any: in the rescue file, else in the
// first of the other places that takes it whole; a line on standard error
// says where it went, or that it could not be kept. crashed: the program
// failed (the line says so). Only system calls.
Kept keep_unsaved(bool crashed);

} // namespace tolu::host
