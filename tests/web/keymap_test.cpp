// SPDX-License-Identifier: GPL-3.0-or-later
// The page's key events as BIOS keys: the same codes as the window's, the
// character typed where the layout gives an ASCII one, the key's US place
// where it does not, and the keys the page leaves to the browser.
#include "keymap.h"

#include "machine/keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace tolu::web {
namespace {

struct Case {
    const char* code;
    const char* key;
    int mods;  // 1 Shift, 2 Ctrl, 4 Alt, 8 Caps Lock, 16 Num Lock, 32 Meta
    int ascii; // -1: none
    int scan;
};

std::ostream& operator<<(std::ostream& o, const Case& c) {
    return o << c.code << " \"" << c.key << "\" mods " << c.mods;
}

constexpr int S = 1, C = 2, A = 4, CAPS = 8, NUM = 16, META = 32;

const Case cases[] = {
    // characters: as typed, or from the US place of the key
    {"KeyA", "a", 0, 'a', 0x1E},
    {"KeyA", "A", S, 'A', 0x1E},
    {"KeyA", "A", CAPS, 'A', 0x1E},
    {"Digit1", "!", S, '!', 0x02},
    {"Slash", "/", 0, '/', 0x35},
    {"Comma", "<", S, '<', 0x33},
    {"KeyZ", "y", 0, 'y', 0x15},      // a German layout: the letter typed
    {"KeyK", "\u0D15", 0, 'k', 0x25}, // a Malayalam layout: the US key
    {"KeyK", "\u0D16", S, 'K', 0x25},
    {"KeyK", "\u0D15", CAPS, 'K', 0x25},
    {"KeyK", "\u0D16", S | CAPS, 'k', 0x25},
    {"Quote", "Dead", 0, '\'', 0x28},
    {"Quote", "Dead", S, '"', 0x28},
    // Ctrl and Alt
    {"KeyA", "a", C, 1, 0x1E},
    {"KeyZ", "z", C, 26, 0x2C},
    {"BracketLeft", "[", C, 0x1B, 0x1A},
    {"Digit2", "2", C, 0, 0x03},
    {"KeyA", "a", A, 0, 0x1E},
    {"Digit1", "1", A, 0, 0x78},
    {"Equal", "=", A, 0, 0x83},
    {"Semicolon", ";", A, -1, 0},
    // the page's copy and paste, the browser's own keys, modifiers alone
    {"KeyC", "c", C, -1, 0},
    {"KeyV", "v", C, -1, 0},
    {"KeyX", "x", C, -1, 0},
    {"KeyA", "a", META, -1, 0},
    {"ShiftLeft", "Shift", S, -1, 0},
    {"CapsLock", "CapsLock", CAPS, -1, 0},
    {"F11", "F11", 0, -1, 0},
    {"F12", "F12", 0, -1, 0},
    {"", "Unidentified", 0, -1, 0},
    // the keys without characters of their own
    {"Enter", "Enter", 0, 13, 0x1C},
    {"NumpadEnter", "Enter", 0, 13, 0x1C},
    {"Enter", "Enter", C, 10, 0x1C},
    {"Enter", "Enter", A, -1, 0},
    {"Escape", "Escape", 0, 27, 0x01},
    {"Backspace", "Backspace", 0, 8, 0x0E},
    {"Backspace", "Backspace", C, 127, 0x0E},
    {"Tab", "Tab", 0, 9, 0x0F},
    {"Tab", "Tab", S, 0, 0x0F},
    {"Tab", "Tab", A, -1, 0},
    {"Space", " ", 0, ' ', 0x39},
    {"Space", " ", S, ' ', 0x39},
    {"F1", "F1", 0, 0, 0x3B},
    {"F5", "F5", 0, 0, 0x3F},
    {"F10", "F10", 0, 0, 0x44},
    {"F1", "F1", S, 0, 0x54},
    {"F10", "F10", C, 0, 0x67},
    {"F1", "F1", A, 0, 0x68},
    {"ArrowLeft", "ArrowLeft", 0, 0, 0x4B},
    {"ArrowRight", "ArrowRight", 0, 0, 0x4D},
    {"ArrowUp", "ArrowUp", 0, 0, 0x48},
    {"ArrowDown", "ArrowDown", 0, 0, 0x50},
    {"ArrowLeft", "ArrowLeft", C, 0, 0x73},
    {"ArrowUp", "ArrowUp", C, -1, 0},
    {"Home", "Home", 0, 0, 0x47},
    {"PageDown", "PageDown", C, 0, 0x76},
    {"Delete", "Delete", 0, 0, 0x53},
    {"ArrowLeft", "ArrowLeft", A, -1, 0},
    // the keypad: digits with Num Lock (Shift turns it round), else cursor keys
    {"Numpad7", "7", NUM, '7', 0x47},
    {"Numpad7", "Home", 0, 0, 0x47},
    {"Numpad7", "Home", NUM | S, 0, 0x47},
    {"Numpad7", "7", S, '7', 0x47},
    {"Numpad5", "Clear", 0, -1, 0},
    {"NumpadDecimal", ".", NUM, '.', 0x53},
    {"NumpadAdd", "+", 0, '+', 0x4E},
    {"NumpadAdd", "+", C, -1, 0},
};

TEST(WebKeymap, GivesTheBiosKeyOfEachEvent) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c));
        std::optional<host::Key> k = bios_key(c.code, c.key, mods_from_bits(c.mods));
        if (c.ascii < 0) {
            EXPECT_FALSE(k.has_value());
            continue;
        }
        ASSERT_TRUE(k.has_value());
        EXPECT_EQ(k->ascii, c.ascii);
        EXPECT_EQ(k->scan, c.scan);
    }
}

// Every printable ASCII character typed as itself is that character on the
// key a US keyboard types it with.
TEST(WebKeymap, TypesEveryPrintableCharacterAsItself) {
    for (char ch = '!'; ch < 127; ++ch) {
        std::string key(1, ch);
        auto k = bios_key("KeyQ", key, Mods{});
        ASSERT_TRUE(k.has_value()) << ch;
        EXPECT_EQ(k->ascii, static_cast<std::uint8_t>(ch));
        EXPECT_EQ(k->scan, host::key_for_char(ch)->scan) << ch;
    }
}

} // namespace
} // namespace tolu::web
