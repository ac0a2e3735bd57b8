// SPDX-License-Identifier: GPL-3.0-or-later
// SDL key events to BIOS character and scan codes, US keyboard.
#include "keymap.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using tolu::host::Key;

// One key event and the BIOS key it must give. The sym (the layout's key) and the scancode (the
// key's place) are set separately because a layout can make them disagree: sym 0xE9 at
// SDL_SCANCODE_2 must still come out as '2'. The tables below fill the fields by position, so
// their order here matters.
struct Case {
    // Printed when a check fails. check() sets up no trace, so this text is what tells one row of
    // a table from another.
    const char* what;
    SDL_Keycode sym;
    SDL_Scancode sc;
    Uint16 mod;
    // An empty value means that the event delivers no key. That differs from a key whose ascii is
    // 0, such as F1 as K(0, 0x3B), which is delivered with its scan code alone.
    std::optional<Key> want;
};

// Returns an optional so that a table row can hold either this or std::nullopt. The casts are
// needed because braces refuse to narrow a non-constant int to a byte; a value above 255 would
// wrap silently.
std::optional<Key> K(int ascii, int scan) {
    return Key{static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan)};
}

// Builds the event from a row. The braces zero the fields that are not set here, so no stray value
// reaches bios_key.
SDL_Keysym keysym(const Case& c) {
    SDL_Keysym k{};
    k.sym = c.sym;
    k.scancode = c.sc;
    k.mod = c.mod;
    return k;
}

// The return type must stay void, since ASSERT_EQ leaves the function with a plain return. It
// leaves only check(), so the caller's loop still goes on to the next row after a failure.
void check(const Case& c) {
    std::optional<Key> got = tolu::sdl::bios_key(keysym(c));
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
    // Past the assertion both values are present or both are empty, so testing got alone also
    // makes it valid to read want.
    if (got) {
        EXPECT_EQ(got->ascii, c.want->ascii) << c.what;
        EXPECT_EQ(got->scan, c.want->scan) << c.what;
    }
}

// For letters Shift and Caps Lock cancel out: either one gives 'A', both together give 'a'. Caps
// Lock leaves digits alone, and the scan code stays the same whichever character comes out. The
// last rows take the character from the key's place: '&' is ASCII, but with Shift on the 1 key the
// result must be '!', the shifted US character there.
TEST(BiosKey, CharacterKeys) {
    const Case cases[] = {
        {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, K('a', 0x1E)},
        {"Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_LSHIFT, K('A', 0x1E)},
        {"Caps Lock a", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS, K('A', 0x1E)},
        {"Caps Lock Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_CAPS | KMOD_RSHIFT, K('a', 0x1E)},
        {"Caps Lock 1", SDLK_1, SDL_SCANCODE_1, KMOD_CAPS, K('1', 0x02)},
        {"Shift+1", SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, K('!', 0x02)},
        {"Shift+0", SDLK_0, SDL_SCANCODE_0, KMOD_LSHIFT, K(')', 0x0B)},
        {"Shift+=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LSHIFT, K('+', 0x0D)},
        {"Shift+'", SDLK_QUOTE, SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT, K('"', 0x28)},
        {"Shift+`", SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_LSHIFT, K('~', 0x29)},
        {"Shift+\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_LSHIFT, K('|', 0x2B)},
        {"Shift+/", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_RSHIFT, K('?', 0x35)},
        {"/", SDLK_SLASH, SDL_SCANCODE_SLASH, KMOD_NONE, K('/', 0x35)},
        {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, K(' ', 0x39)},
        {"Shift+Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_LSHIFT, K(' ', 0x39)},
        {"Num Lock leaves letters alone", SDLK_z, SDL_SCANCODE_Z, KMOD_NUM, K('z', 0x2C)},
        // Another layout's key: the US key at that position
        {"non-ASCII sym", 0xE9, SDL_SCANCODE_2, KMOD_NONE, K('2', 0x03)},
        {"shifted sym on the 1 key", '&', SDL_SCANCODE_1, KMOD_LSHIFT, K('!', 0x02)},
        {"unknown key", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

// Ctrl keeps the low five bits of a character: 'a' gives 1, and '[' (0x5B) gives 0x1B. For '-', 6
// and 2 the shifted character counts: '_' (0x5F) gives 0x1F, '^' (0x5E) gives 0x1E and '@' (0x40)
// gives 0, which is still a delivered key. Alt gives ascii 0 and keeps a letter's scan code, but
// moves the digit row up by 0x76: 1 goes from 0x02 to 0x78, 0 from 0x0B to 0x81, and = from 0x0D
// to 0x83.
TEST(BiosKey, CtrlAndAlt) {
    const Case cases[] = {
        {"Ctrl+a", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, K(1, 0x1E)},
        {"Ctrl+z", SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL, K(26, 0x2C)},
        {"Ctrl+Shift+a", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL | KMOD_LSHIFT, K(1, 0x1E)},
        {"Ctrl+[", SDLK_LEFTBRACKET, SDL_SCANCODE_LEFTBRACKET, KMOD_LCTRL, K(0x1B, 0x1A)},
        {"Ctrl+]", SDLK_RIGHTBRACKET, SDL_SCANCODE_RIGHTBRACKET, KMOD_LCTRL, K(0x1D, 0x1B)},
        {"Ctrl+\\", SDLK_BACKSLASH, SDL_SCANCODE_BACKSLASH, KMOD_LCTRL, K(0x1C, 0x2B)},
        {"Ctrl+-", SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_LCTRL, K(0x1F, 0x0C)},
        {"Ctrl+6", SDLK_6, SDL_SCANCODE_6, KMOD_LCTRL, K(0x1E, 0x07)},
        {"Ctrl+2", SDLK_2, SDL_SCANCODE_2, KMOD_LCTRL, K(0, 0x03)},
        {"Ctrl+1", SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, std::nullopt},
        {"Ctrl+.", SDLK_PERIOD, SDL_SCANCODE_PERIOD, KMOD_LCTRL, std::nullopt},
        {"Alt+x", SDLK_x, SDL_SCANCODE_X, KMOD_LALT, K(0, 0x2D)},
        {"Alt+Shift+x", SDLK_x, SDL_SCANCODE_X, KMOD_LALT | KMOD_LSHIFT, K(0, 0x2D)},
        {"Right Alt+q", SDLK_q, SDL_SCANCODE_Q, KMOD_RALT, K(0, 0x10)},
        {"Alt+1", SDLK_1, SDL_SCANCODE_1, KMOD_LALT, K(0, 0x78)},
        {"Alt+0", SDLK_0, SDL_SCANCODE_0, KMOD_LALT, K(0, 0x81)},
        {"Alt+=", SDLK_EQUALS, SDL_SCANCODE_EQUALS, KMOD_LALT, K(0, 0x83)},
        {"Alt+;", SDLK_SEMICOLON, SDL_SCANCODE_SEMICOLON, KMOD_LALT, std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

// The shifted sets of function keys follow one another in tens from Shift+F1 at 0x54: Ctrl+F10 is
// 0x54 + 10 + 9 = 0x67 and Alt+F2 is 0x54 + 20 + 1 = 0x69. Ctrl changes the character of Enter and
// Backspace but not their scan code, while for cursor keys it changes the scan code, as Left goes
// from 0x4B to 0x73. Ctrl+Up has no code and delivers nothing.
TEST(BiosKey, ControlAndFunctionKeys) {
    const Case cases[] = {
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, K(13, 0x1C)},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, K(13, 0x1C)},
        {"Ctrl+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LCTRL, K(10, 0x1C)},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, K(8, 0x0E)},
        {"Ctrl+Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_LCTRL, K(127, 0x0E)},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, K(9, 0x0F)},
        {"Shift+Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_LSHIFT, K(0, 0x0F)},
        {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, K(27, 0x01)},
        {"Shift+Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_LSHIFT, K(27, 0x01)},
        {"F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, K(0, 0x3B)},
        {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, K(0, 0x3F)},
        {"F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_NONE, K(0, 0x44)},
        {"Shift+F1", SDLK_F1, SDL_SCANCODE_F1, KMOD_LSHIFT, K(0, 0x54)},
        {"Ctrl+F10", SDLK_F10, SDL_SCANCODE_F10, KMOD_LCTRL, K(0, 0x67)},
        {"Alt+F2", SDLK_F2, SDL_SCANCODE_F2, KMOD_LALT, K(0, 0x69)},
        {"F11", SDLK_F11, SDL_SCANCODE_F11, KMOD_NONE, std::nullopt},
        {"Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, K(0, 0x48)},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, K(0, 0x4B)},
        {"Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_NONE, K(0, 0x4D)},
        {"Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_NONE, K(0, 0x50)},
        {"Shift+Down", SDLK_DOWN, SDL_SCANCODE_DOWN, KMOD_LSHIFT, K(0, 0x50)},
        {"Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, K(0, 0x47)},
        {"End", SDLK_END, SDL_SCANCODE_END, KMOD_NONE, K(0, 0x4F)},
        {"PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_NONE, K(0, 0x49)},
        {"PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, K(0, 0x51)},
        {"Ins", SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_NONE, K(0, 0x52)},
        {"Del", SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_NONE, K(0, 0x53)},
        {"Ctrl+Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, K(0, 0x73)},
        {"Ctrl+Right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, KMOD_LCTRL, K(0, 0x74)},
        {"Ctrl+Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LCTRL, K(0, 0x77)},
        {"Ctrl+End", SDLK_END, SDL_SCANCODE_END, KMOD_LCTRL, K(0, 0x75)},
        {"Ctrl+PgUp", SDLK_PAGEUP, SDL_SCANCODE_PAGEUP, KMOD_LCTRL, K(0, 0x84)},
        {"Ctrl+PgDn", SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_LCTRL, K(0, 0x76)},
        {"Ctrl+Up", SDLK_UP, SDL_SCANCODE_UP, KMOD_LCTRL, std::nullopt},
        {"Alt+Home", SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LALT, std::nullopt},
        {"Alt+Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT, std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

// Num Lock and Shift cancel out, as Caps Lock and Shift do for letters: one of them gives '7',
// both or neither give Home, with scan code 0x47 either way. Ctrl overrides Num Lock, so Ctrl+KP7
// is Ctrl+Home, 0x77. The row with SDLK_HOME at SDL_SCANCODE_KP_7 must match the one with
// SDLK_KP_7, so both forms of the event are accepted. KP5 has no cursor key to fall back on and
// delivers nothing without Num Lock.
TEST(BiosKey, Keypad) {
    const Case cases[] = {
        {"KP7 Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, K('7', 0x47)},
        {"KP7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, K(0, 0x47)},
        {"KP7 as sent without Num Lock", SDLK_HOME, SDL_SCANCODE_KP_7, KMOD_NONE, K(0, 0x47)},
        {"Shift+KP7 Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LSHIFT, K(0, 0x47)},
        {"Shift+KP7", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_LSHIFT, K('7', 0x47)},
        {"Ctrl+KP7 Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM | KMOD_LCTRL, K(0, 0x77)},
        {"KP2", SDLK_KP_2, SDL_SCANCODE_KP_2, KMOD_NONE, K(0, 0x50)},
        {"KP0 Num Lock", SDLK_KP_0, SDL_SCANCODE_KP_0, KMOD_NUM, K('0', 0x52)},
        {"KP. Num Lock", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, K('.', 0x53)},
        {"KP.", SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, K(0, 0x53)},
        {"KP5 Num Lock", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, K('5', 0x4C)},
        {"KP5", SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NONE, std::nullopt},
        {"KP/", SDLK_KP_DIVIDE, SDL_SCANCODE_KP_DIVIDE, KMOD_NONE, K('/', 0x35)},
        {"KP*", SDLK_KP_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, KMOD_NONE, K('*', 0x37)},
        {"KP-", SDLK_KP_MINUS, SDL_SCANCODE_KP_MINUS, KMOD_NUM, K('-', 0x4A)},
        {"KP+", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, K('+', 0x4E)},
        {"Alt+KP1", SDLK_KP_1, SDL_SCANCODE_KP_1, KMOD_NUM | KMOD_LALT, std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

// Most of these events carry their own modifier or lock bit in mod, as they do when the key itself
// is pressed. The result must be empty, not a key with ascii 0, or holding Shift would already
// count as a key press.
TEST(BiosKey, ModifierAndLockKeysAloneDeliverNothing) {
    const Case cases[] = {
        {"Left Shift", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, std::nullopt},
        {"Right Ctrl", SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, std::nullopt},
        {"Left Alt", SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT, std::nullopt},
        {"Super", SDLK_LGUI, SDL_SCANCODE_LGUI, KMOD_LGUI, std::nullopt},
        {"Caps Lock", SDLK_CAPSLOCK, SDL_SCANCODE_CAPSLOCK, KMOD_CAPS, std::nullopt},
        {"Num Lock", SDLK_NUMLOCKCLEAR, SDL_SCANCODE_NUMLOCKCLEAR, KMOD_NUM, std::nullopt},
        {"Scroll Lock", SDLK_SCROLLLOCK, SDL_SCANCODE_SCROLLLOCK, KMOD_NONE, std::nullopt},
    };
    for (const Case& c : cases) check(c);
}

// Either Alt and either Enter will do, but adding Ctrl turns it off. bios_key gives nothing for
// Alt+Enter, so the same press is not also delivered as a key.
TEST(FullscreenToggle, IsAltEnterOnly) {
    struct Toggle {
        SDL_Keycode sym;
        Uint16 mod;
        bool want;
    };
    const Toggle cases[] = {
        {SDLK_RETURN, KMOD_LALT, true},  {SDLK_KP_ENTER, KMOD_RALT, true},
        {SDLK_RETURN, KMOD_NONE, false}, {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, false},
        {SDLK_a, KMOD_LALT, false},
    };
    for (const Toggle& t : cases) {
        // The scancode stays zero, which is SDL_SCANCODE_UNKNOWN, so the answer has to come from
        // sym and mod.
        SDL_Keysym k{};
        k.sym = t.sym;
        k.mod = t.mod;
        EXPECT_EQ(tolu::sdl::is_fullscreen_toggle(k), t.want) << t.sym << " mod " << t.mod;
    }
}

// The window's own copy and paste, by the key's US letter; other Ctrl keys
// and Alt combinations go to the editor.
TEST(ClipboardCommand, IsCtrlCAndCtrlV) {
    using tolu::sdl::Clipboard;
    // Both sym and scancode are needed here, because the command must be found by place when the
    // layout's sym is not a Latin letter.
    struct Command {
        SDL_Keycode sym;
        SDL_Scancode sc;
        Uint16 mod;
        Clipboard want;
    };
    // Shift beside Ctrl changes nothing, while Alt beside Ctrl cancels the command. Sym 0x43a at
    // the V key's place must still paste.
    const Command cases[] = {
        {SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL, Clipboard::copy},
        {SDLK_v, SDL_SCANCODE_V, KMOD_RCTRL, Clipboard::paste},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LSHIFT, Clipboard::paste},
        {0x43a, SDL_SCANCODE_V, KMOD_LCTRL, Clipboard::paste}, // a Cyrillic layout: the key's place
        {SDLK_v, SDL_SCANCODE_V, KMOD_NONE, Clipboard::none},
        {SDLK_v, SDL_SCANCODE_V, KMOD_LCTRL | KMOD_LALT, Clipboard::none},
        {SDLK_x, SDL_SCANCODE_X, KMOD_LCTRL, Clipboard::none},
        {SDLK_INSERT, SDL_SCANCODE_INSERT, KMOD_LCTRL, Clipboard::none},
    };
    for (const Command& c : cases) {
        SDL_Keysym k{};
        k.sym = c.sym;
        k.scancode = c.sc;
        k.mod = c.mod;
        EXPECT_EQ(tolu::sdl::clipboard_command(k), c.want) << c.sym << " mod " << c.mod;
    }
}

// A Malayalam layout's key is its text; any other layout's is TOLU's key at
// its place (bios_key).
TEST(TypedAsText, TheKeysOfAMalayalamLayout) {
    // One event is changed step by step through the test, so each check depends on the fields left
    // by the steps before it.
    SDL_Keysym k{};
    k.scancode = SDL_SCANCODE_C;
    k.sym = 0x0D2E; // MALAYALAM LETTER MA
    EXPECT_TRUE(tolu::sdl::typed_as_text(k));
    k.mod = KMOD_LSHIFT;
    EXPECT_TRUE(tolu::sdl::typed_as_text(k));
    // With Ctrl held the key is a command, not text, even though its sym is still the Malayalam
    // letter.
    k.mod = KMOD_LCTRL;
    EXPECT_FALSE(tolu::sdl::typed_as_text(k));
    // Ctrl has to be cleared first; otherwise the two checks below would be false because of it
    // and would say nothing about the sym.
    k.mod = KMOD_NONE;
    k.sym = 0xF6; // another layout's letter
    EXPECT_FALSE(tolu::sdl::typed_as_text(k));
    k.sym = SDLK_c;
    EXPECT_FALSE(tolu::sdl::typed_as_text(k));
}

// The key presses whose text SDL sends after them: the editor takes them as
// keys and drops that text; any other text comes from an input method.
TEST(MakesText, KeysWithACharacterOfTheirOwn) {
    // Has a bool where Case has a key, because the answer cannot be read off the BIOS key, as the
    // Alt+a and Ctrl+1 rows show.
    struct TextCase {
        const char* what;
        SDL_Keycode sym;
        SDL_Scancode sc;
        Uint16 mod;
        bool text;
    };
    // Alt+a has ascii 0 as a BIOS key and Ctrl+1 has no BIOS key, yet both make text. Keypad 7
    // depends on Num Lock: true for the digit, false for Home. A wrong false would let a character
    // in twice, as key and as text; a wrong true would have the editor wait to drop text that does
    // not come.
    const TextCase cases[] = {
        {"a", SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true},
        {"Shift+1", SDLK_1, SDL_SCANCODE_1, KMOD_LSHIFT, true},
        {"Alt+a", SDLK_a, SDL_SCANCODE_A, KMOD_LALT, true},
        {"Space", SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, true},
        {"another layout's letter", 0xF6, SDL_SCANCODE_SEMICOLON, KMOD_NONE, true},
        {"Ctrl+a: a control character", SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL, false},
        {"Ctrl+2: NUL", SDLK_2, SDL_SCANCODE_2, KMOD_LCTRL, false},
        {"Ctrl+1 stays 1", SDLK_1, SDL_SCANCODE_1, KMOD_LCTRL, true},
        {"Enter", SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, false},
        {"Tab", SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, false},
        {"Backspace", SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, false},
        {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, false},
        {"F5", SDLK_F5, SDL_SCANCODE_F5, KMOD_NONE, false},
        {"Left", SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, false},
        {"Shift alone", SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, false},
        {"keypad 7 with Num Lock", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, true},
        {"keypad 7 without: Home", SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NONE, false},
        {"keypad +", SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, true},
        {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NUM, false},
    };
    for (const TextCase& c : cases) {
        SDL_Keysym k{};
        k.sym = c.sym;
        k.scancode = c.sc;
        k.mod = c.mod;
        EXPECT_EQ(tolu::sdl::makes_text(k), c.text) << c.what;
    }
}

} // namespace
