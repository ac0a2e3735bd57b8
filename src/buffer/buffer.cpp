// SPDX-License-Identifier: GPL-3.0-or-later
#include "buffer/buffer.h"

#include "files/filec.h"

#include <cstring>

namespace tolu {

// Keeps the document as one zero-terminated byte array and edits it at the cursor, moving the
// terminator along with the tail. buff and temp must point to storage before buffinit, which
// writes through both.
char* buff = nullptr;
int bufsize = 0;
int bufc = 0;
char* temp = nullptr;
int bufedits = 0;

void buffinit() {
    buff[0] = 0;
    temp[0] = 0;
}

void intobuf(int ascii) {
    if (bufc < 0) return;
    f.saved = 0;
    ++bufedits;
    if (ascii == 8) {
        if (bufc == 0) return;
        std::memmove(buff + bufc - 1, buff + bufc, static_cast<std::size_t>(bufsize - bufc + 1));
        --bufc;
        --bufsize;
        return;
    }
    if (!room(1)) return;
    std::size_t tail = static_cast<std::size_t>(bufsize - bufc + 1); // with the terminator
    // Source and target can overlap, which memcpy does not allow, so the tail goes through temp.
    std::memcpy(temp, buff + bufc, tail);
    std::memcpy(buff + bufc + 1, temp, tail);
    buff[bufc] = static_cast<char>(ascii & 0xFF);
    ++bufc;
    ++bufsize;
}

int getlan(int bufno) {
    int lan = 1;
    for (int i = 0; i < bufno && i < bufsize; ++i)
        if (buff[i] == MARKER) lan = lan ? 0 : 1;
    return lan;
}

} // namespace tolu
