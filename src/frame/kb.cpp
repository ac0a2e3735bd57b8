// SPDX-License-Identifier: GPL-3.0-or-later
#include "frame/kb.h"

#include "machine/pc.h"

namespace tolu {

// Reads a key as a character code and scan code pair, and sounds a fixed tone.
kb k;

void kb::getkey() {
    regs in, out;
    in.ah(0x00);
    int86(KEYBOARD, &in, &out);
    a = out.al();
    s = out.ah();
}

void beep() {
    sound(1000);
    delay(1000);
    nosound();
}

} // namespace tolu
