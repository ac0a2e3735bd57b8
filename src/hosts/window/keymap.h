// SPDX-License-Identifier: GPL-3.0-or-later
// SDL key events as the PC BIOS reports them on a US keyboard (INT 16h,
// function 00h): character code and scan code.
#pragma once

#include "machine/host.h"

#include <SDL_keyboard.h>

#include <optional>

namespace tolu::sdl {

// The BIOS key for a key press, or nothing for keys the BIOS does not deliver
// (modifier and lock keys alone, and the extended combinations that only the
// enhanced keyboard functions report). Letters, digits and punctuation follow
// the US layout: the character of the key is taken from sym when it is one of
// the US unshifted characters, else from the physical key position.
std::optional<host::Key> bios_key(const SDL_Keysym& key);

// Whether the window system gives a key press text of its own (an SDL text
// event right after the key's): a key with a character (the layout's, or
// the keypad's with Num Lock), unless Ctrl makes a control character of it
// (SDL drops those). The editor takes such a key as the key, not its text.
bool makes_text(const SDL_Keysym& key);

// A key of a Malayalam keyboard layout of the window system's own (its
// character is Malayalam, with neither Ctrl nor Alt): typed as the text it
// gives, as the input method's would be, not as TOLU's key at its place.
bool typed_as_text(const SDL_Keysym& key);

// True for Alt+Enter, the window's own full-screen switch.
bool is_fullscreen_toggle(const SDL_Keysym& key);

// The window's own copy and paste: Ctrl+C and Ctrl+V (Shift may be held too),
// by the US letter of the key as for bios_key.
enum class Clipboard { none, copy, paste };
Clipboard clipboard_command(const SDL_Keysym& key);

} // namespace tolu::sdl
