// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the unsaved text: while the editor runs (a copy on the disk, kept
// up to date by the host: see keeper.h), when the process is ended from
// outside (a signal, the window system going away) and when it dies of a
// fault (a crash: a segmentation fault, a bus error, an arithmetic,
// illegal-instruction or trace trap, a bad system call, an abort). A fault's
// handler may only read memory and make plain system calls, so everything it
// needs is prepared beforehand, and the other ways go the same way.
//
// Where the text goes, in this order: the rescue file's folder (beside the
// document), the per-user state folder ($XDG_STATE_HOME/tolu, else
// ~/.local/state/tolu), the temporary folder ($TMPDIR, else /tmp), /tmp.
// Its name there is the rescue file's ("letter.tlu.save"), else with ".1",
// ".2" ... ".999" appended, else with "." and eight random letters or digits
// (so that nobody who may write the folder can take every name); a name too
// long for the folder keeps its start, "~" and eight hex digits of a hash of
// the document's name, as a save's temporaries do. A file is always written
// whole, never over one this process did not write: the text goes to a new
// file in that folder, is flushed to the disk, and only then gets its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::host {

// Where the editor's text is, and how to tell that it needs keeping.
struct Unsaved {
    char* const* text = nullptr; // the buffer (the editor's pointer to it)
    const int* size = nullptr;   // its length
    const int* saved = nullptr;  // non-zero: the text is on the disk already
    const int* named = nullptr;  // zero with an empty text: nothing to keep
    int most = 0;                // the longest text the buffer can hold
    const int* edits = nullptr;  // counts the changes of the text (may be absent)
};

// Installs the crash handlers (once per process; they run on a stack of
// their own in the calling thread, so that a stack overflow is kept too)
// and notes what to keep. On
// a crash the text is kept (see keep_unsaved), and the signal then ends the
// process as it would have without this (the handler that was there before,
// a sanitizer's report say, or the default action and its core dump).
void keep_on_crash(const Unsaved& what);

// The rescue file: path, "<document>.save". Its folder is opened now, so
// that a path too long to be named whole (near 4096 bytes) still has its
// rescue beside the document; the messages name it by its absolute path.
void rescue_file(const std::string& path);

// Reads the other places (the state and the temporary folder) from the
// environment now.
void rescue_places();

// Whether there is unsaved text to keep: the text is not on the disk as it
// is, and it is not an empty document that was never named. The one answer
// to that question, for the rescues and for a host that asks before it lets
// the editor go (the browser page). Only reads memory: a signal handler may
// ask.
bool unsaved();

// The editor's text as it stands (empty when it has none).
std::string_view text_now();
// Tells one state of the text from the next without reading it: its length
// and the count of its changes.
struct TextMark {
    int size = -1, edits = -1;
    bool operator==(const TextMark&) const = default;
};
TextMark text_mark();

enum class Kept { nothing, kept, lost };

// Keeps the unsaved text, if there is any: over the kept copy when there is
// one, else in the first place that takes it whole; a line on standard
// error says where it went, or that it could not be kept. crashed: the
// program failed (the line says so). Only system calls.
Kept keep_unsaved(bool crashed);

// The kept copy of the unsaved text (there is some: see unsaved()): writes
// the text over the copy this process keeps, or when it has none (or its
// folder no longer takes it) makes one. The first copy of a document not
// kept as the rescue file itself beside it is named on standard error; a
// copy that no place takes is said once.
Kept keep_copy();
// Removes the kept copy (nothing unsaved, or the editor ends).
void drop_copy();
bool has_copy();

// Text kept for the document at path that the user has not taken back,
// this user's own, for a notice when the editor starts on it: its copies
// and rescues newer than the document (or all of them, when there is no
// such document), and the old text of a save in place that was cut short
// (see io::save_file). The copy this process keeps is not among them. The
// newest first.
struct KeptFile {
    std::string path;
    bool old_text = false; // a save in place's copy of the old text
    std::int64_t time = 0; // modified, in nanoseconds
};
std::vector<KeptFile> kept_for(const std::string& document);

// The same said: a line on standard error for each file, and how to open
// one; returns the notice for the status bar (the newest file and what to
// do), "" when there is nothing.
std::string tell_kept(const std::string& document);

} // namespace tolu::host
