// SPDX-License-Identifier: GPL-3.0-or-later
// The document: one byte buffer holding the typed key codes, spaces, tabs,
// line breaks (13) and language markers (2), zero-terminated.
#pragma once

#include "format.h"

namespace tolu {

extern char* buff;   // the text, zero-terminated
extern int bufsize;  // text length; buff[bufsize] is 0
extern int bufc;     // cursor: the index in front of which the next byte goes
extern char* temp;   // scratch area for moving the tail
extern int bufedits; // the changes made by intobuf, counted (a host may watch them)

void buffinit();
// Inserts ascii at the cursor, or deletes the byte before it when ascii is 8.
// Marks the document changed. An insertion into a full buffer changes nothing.
void intobuf(int ascii);
// The script in force just before position bufno: 1 Malayalam, 0 English.
int getlan(int bufno);
// True when n more bytes fit in the buffer.
inline bool room(int n) {
    return bufsize + n <= MAXTEXT;
}

} // namespace tolu
