// SPDX-License-Identifier: GPL-3.0-or-later
// The US PC keyboard as the BIOS reports it: character code and scan code.
#pragma once

#include "host.h"

#include <optional>
#include <string_view>

namespace tolu::host {

// Scan codes of the keys without a character of their own.
namespace scan {
constexpr std::uint8_t ESC = 0x01, BACKSPACE = 0x0E, TAB = 0x0F, ENTER = 0x1C, SPACE = 0x39;
constexpr std::uint8_t F1 = 0x3B; // F1..F10 are 3Bh..44h
constexpr std::uint8_t HOME = 0x47, UP = 0x48, PGUP = 0x49, LEFT = 0x4B, RIGHT = 0x4D, END = 0x4F;
constexpr std::uint8_t DOWN = 0x50, PGDN = 0x51, INS = 0x52, DEL = 0x53;
} // namespace scan

// The key that types printable ASCII character ch (32..126), Shift held
// where a US keyboard needs it.
std::optional<Key> key_for_char(char ch);
// Ctrl with a letter: character code 1..26 and the letter's scan code.
std::optional<Key> ctrl_key(char letter);
// Alt with a letter: character code 0 and the letter's scan code.
std::optional<Key> alt_key(char letter);
// A named key: Enter, Tab, Esc, BS, Space, F1..F10, Left, Right, Up, Down,
// Home, End, PgUp, PgDn, Ins, Del, C-a..C-z, A-a..A-z, lt.
std::optional<Key> named_key(std::string_view name);

// ---- a key press with its modifiers, as the BIOS reports it -----------------
// The window and the browser hosts name the keys their own way; what the BIOS
// makes of them (INT 16h, function 00h) is written here once. Each gives
// nothing for the combinations that only the enhanced keyboard functions
// report.

struct Modifiers {
    bool shift = false, ctrl = false, alt = false, caps = false, num = false;
};

// The keys without a character of their own (the cursor block, and Enter,
// Esc, Backspace, Tab and Space).
enum class Named {
    enter,
    escape,
    backspace,
    tab,
    space,
    home,
    end,
    pgup,
    pgdn,
    left,
    right,
    up,
    down,
    ins,
    del
};

// A key with a character of its own (letters, digits, punctuation), by the
// character the key types unshifted on a US keyboard.
std::optional<Key> bios_character(char us, Modifiers m);
std::optional<Key> bios_named(Named key, Modifiers m);
// Function key n, 1..10.
std::optional<Key> bios_function(int n, Modifiers m);
// A keypad key by what it types: '0'..'9' and '.' (digits while Num Lock,
// inverted by Shift, is on, else the cursor keys they double as), or '/',
// '*', '-', '+'.
std::optional<Key> bios_keypad(char c, Modifiers m);

} // namespace tolu::host
