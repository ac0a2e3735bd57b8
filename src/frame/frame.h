// SPDX-License-Identifier: GPL-3.0-or-later
// The spine of the editor: start-up, the key loop, the message boxes, shutdown.
#pragma once

namespace tolu {

extern int ascii; // character code of the last key the loop read
extern int scan;  // its scan code

// Creates the editor's objects in their order: key table, display and fonts,
// screen and header, document file.
void startup();
struct Made;
// The key loop, on an empty buffer, the document named (see filec::start) or
// the one a host made (filec::made); returns 1 when the user confirmed the
// exit.
int main(const char* file = nullptr, const Made* made = nullptr);
int dokey(); // one turn of the loop: 1 when the user confirmed the exit
namespace editor {
void forget_notice(); // a fresh screen has no notice of a host's on it
}
void maininit(); // display and font start-up
void init();     // graphics mode and memory
void end();      // back to text mode, memory released
int end1();      // the exit question: 1 confirmed (and end has run), 0 declined
// The error box: 1 a file cannot be opened, 2 it cannot be written, 3 it is
// too long to open, 4 it holds bytes that are not text; anything else is
// internal.
void error(int num);
// The same box with another text: a reason that no number names.
void errorbox(const char* text);
// Waits for one key press and takes all of it: a key without a character code
// comes from the console as two bytes, and both are read.
void anykey();

} // namespace tolu
