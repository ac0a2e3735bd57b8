// SPDX-License-Identifier: GPL-3.0-or-later
// The key reader with the scan codes of the command keys, and the beep.
#pragma once

namespace tolu {

// Character codes of the keys the editor acts on besides the characters.
constexpr int KEY_BS = 8, KEY_TAB = 9, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32;

class kb {
  public:
    int up = 72, dn = 80, rt = 77, lt = 75;
    int a = 0; // character code of the last key
    int s = 0; // scan code of the last key
    int f[11] = {0, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68};
    int ins = 82, hm = 71, pgup = 73, pgdn = 81, del = 83, end = 79;

    void getkey();
};

extern kb k;

void beep();

} // namespace tolu
