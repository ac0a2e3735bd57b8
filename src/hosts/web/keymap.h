// SPDX-License-Identifier: GPL-3.0-or-later
// Browser key events as the PC BIOS reports them on a US keyboard (INT 16h,
// function 00h): character code and scan code, as the window host gives them.
#pragma once

#include "machine/host.h"

#include <optional>
#include <string_view>

namespace tolu::web {

// The modifier state of a key event (KeyboardEvent's flags and
// getModifierState("CapsLock"/"NumLock")).
struct Mods {
    bool shift = false, ctrl = false, alt = false, caps = false, num = false, meta = false;
};

// Mods from the bits the page passes: 1 Shift, 2 Ctrl, 4 Alt, 8 Caps Lock,
// 16 Num Lock, 32 Meta.
Mods mods_from_bits(int bits);

// The BIOS key for a keydown event with KeyboardEvent.code `code` (the key's
// place: "KeyA", "Digit1", "F5", "Numpad7") and KeyboardEvent.key `key` (what
// it types: "a", "A", "Enter"), or nothing for keys the page leaves to the
// browser: modifiers alone, anything with Meta, Ctrl with C, V and X (copy,
// cut and paste: the page does them itself in Unicode), and the combinations
// the BIOS does not report. A printable ASCII character in `key` is taken as
// typed (it follows the user's layout); other characters (a Malayalam
// layout, a dead key) come from the key's place on a US keyboard.
std::optional<host::Key> bios_key(std::string_view code, std::string_view key, Mods m);

} // namespace tolu::web
