/*
 * Turns a browser's key event into the pair of ASCII and scan code that a PC BIOS reports, or into
 * nothing when the key has no such pair. The physical place of the key (code) is tried first,
 * against the keypad, the cursor block, the named keys and the function keys. What remains is
 * taken by the character it typed, or, with Ctrl or Alt or without printable ASCII, by the US
 * character of its place. The tables are constant and no state is kept between calls.
 */
#include "keymap.h"

#include "platform/keys.h"

#include <cstring>
#include <string>

namespace tolu::web {
namespace {

using host::Key;
namespace scan = host::scan;

// The two strings run in step: a character and its shifted form have the same index, so a change
// to one needs the matching change to the other.
constexpr char US_PLAIN[] = "`1234567890-=[]\\;',./";
constexpr char US_SHIFTED[] = "~!@#$%^&*()_+{}|:\"<>?";

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

// The unshifted US character of the key at this place, or 0.
char us_char_at(std::string_view code) {
    // The size is compared first, so the index into code stays in range. "KeyA" gives 'a'.
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<char>(code[3] - 'A' + 'a');
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return code[5];
    struct Place {
        const char* code;
        char c;
    };
    static constexpr Place places[] = {
        {"Minus", '-'},      {"Equal", '='},          {"BracketLeft", '['}, {"BracketRight", ']'},
        {"Backslash", '\\'}, {"IntlBackslash", '\\'}, {"Semicolon", ';'},   {"Quote", '\''},
        {"Backquote", '`'},  {"Comma", ','},          {"Period", '.'},      {"Slash", '/'},
    };
    for (const Place& p : places)
        if (code == p.code) return p.c;
    return 0;
}

// Letters are shifted by arithmetic, the rest by position: '2' is at index 2, where US_SHIFTED has
// '@'. A character not in the table comes back unchanged.
char us_shifted(char c) {
    if (is_lower(c)) return static_cast<char>(c - 'a' + 'A');
    const char* p = std::strchr(US_PLAIN, c);
    return p && c ? US_SHIFTED[p - US_PLAIN] : c;
}

// The result of key_for_char is used unchecked, so c must be a character that has a key.
std::uint8_t scan_of(char c) {
    return host::key_for_char(c)->scan;
}

// A key with a character of its own, by its unshifted US character.
std::optional<Key> character_key(char c, Mods m) {
    // Alt is looked at before Ctrl, so Ctrl+Alt counts as Alt.
    if (m.alt) {
        if (is_lower(c)) return host::alt_key(c);
        // Alt with 1..0, - and = reports 78h..83h.
        static constexpr char top[] = "1234567890-=";
        // '1' at index 0 gives 78h, '0' at index 9 gives 81h and '=' at index 11 gives 83h. strchr
        // also finds the closing null, hence the test of c.
        if (const char* p = std::strchr(top, c); p && c)
            return Key{0, static_cast<std::uint8_t>(0x78 + (p - top))};
        return std::nullopt;
    }
    if (m.ctrl) {
        if (c == 'c' || c == 'v' || c == 'x') return std::nullopt; // the page's copy and paste
        if (is_lower(c)) return host::ctrl_key(c);
        // The code is the low five bits of the character: '[' (5Bh) gives 1Bh. '6', '2' and '-'
        // count as ^, @ and _, so they give 1Eh, 00h and 1Fh without Shift being asked for.
        switch (c) {
        case '[':
            return Key{0x1B, scan_of(c)};
        case ']':
            return Key{0x1D, scan_of(c)};
        case '\\':
            return Key{0x1C, scan_of(c)};
        case '-':
            return Key{0x1F, scan_of(c)};
        case '6':
            return Key{0x1E, scan_of(c)};
        case '2':
            return Key{0x00, scan_of(c)};
        default:
            return std::nullopt;
        }
    }
    // Caps Lock inverts Shift for letters alone: with both, 'a' stays 'a', while '1' becomes '!'
    // whether Caps Lock is on or not.
    bool upper = m.shift != (m.caps && is_lower(c));
    return host::key_for_char(upper ? us_shifted(c) : c);
}

// The cursor block. ctrl_scan 0: with Ctrl only the enhanced functions
// report the key.
struct Cursor {
    const char* code;
    std::uint8_t scan;
    std::uint8_t ctrl_scan;
};

constexpr Cursor cursors[] = {
    {"Home", scan::HOME, 0x77},      {"End", scan::END, 0x75},
    {"PageUp", scan::PGUP, 0x84},    {"PageDown", scan::PGDN, 0x76},
    {"ArrowLeft", scan::LEFT, 0x73}, {"ArrowRight", scan::RIGHT, 0x74},
    {"ArrowUp", scan::UP, 0},        {"ArrowDown", scan::DOWN, 0},
    {"Insert", scan::INS, 0},        {"Delete", scan::DEL, 0},
};

const Cursor* find_cursor(std::string_view code) {
    for (const Cursor& c : cursors)
        if (code == c.code) return &c;
    return nullptr;
}

// The ASCII half is 0, so the scan code alone tells these keys apart. Shift makes no difference
// here.
std::optional<Key> cursor_key(const Cursor& c, Mods m) {
    if (m.alt) return std::nullopt;
    if (m.ctrl) return c.ctrl_scan ? std::optional(Key{0, c.ctrl_scan}) : std::nullopt;
    return Key{0, c.scan};
}

// The keypad: digits while Num Lock (inverted by Shift) is on, else the
// cursor keys it doubles as.
std::optional<Key> keypad_key(std::string_view code, Mods m) {
    struct Pad {
        const char* code;
        char ch;
        std::uint8_t scan;
        const char* cursor; // nullptr: a digit or nothing
    };
    static constexpr Pad pads[] = {
        {"Numpad7", '7', 0x47, "Home"},         {"Numpad8", '8', 0x48, "ArrowUp"},
        {"Numpad9", '9', 0x49, "PageUp"},       {"Numpad4", '4', 0x4B, "ArrowLeft"},
        {"Numpad5", '5', 0x4C, nullptr},        {"Numpad6", '6', 0x4D, "ArrowRight"},
        {"Numpad1", '1', 0x4F, "End"},          {"Numpad2", '2', 0x50, "ArrowDown"},
        {"Numpad3", '3', 0x51, "PageDown"},     {"Numpad0", '0', 0x52, "Insert"},
        {"NumpadDecimal", '.', 0x53, "Delete"},
    };
    static constexpr Pad ops[] = {
        {"NumpadDivide", '/', 0x35, nullptr},
        {"NumpadMultiply", '*', 0x37, nullptr},
        {"NumpadSubtract", '-', 0x4A, nullptr},
        {"NumpadAdd", '+', 0x4E, nullptr},
    };
    if (m.alt) return std::nullopt;
    for (const Pad& p : pads) {
        if (code != p.code) continue;
        // Num Lock and Shift cancel out: Numpad4 is '4' with one of them, the left arrow with both
        // or neither. Ctrl takes the cursor side regardless, giving 73h.
        if (!m.ctrl && m.num != m.shift) return Key{static_cast<std::uint8_t>(p.ch), p.scan};
        if (!p.cursor) return std::nullopt;
        // The lookup is dereferenced unchecked, so each cursor name in pads must also stand in the
        // cursors table.
        return cursor_key(*find_cursor(p.cursor), m);
    }
    for (const Pad& p : ops)
        if (code == p.code && !m.ctrl) return Key{static_cast<std::uint8_t>(p.ch), p.scan};
    return std::nullopt;
}

bool printable_ascii(std::string_view key) {
    return key.size() == 1 && key[0] > ' ' && key[0] < 127;
}

} // namespace

// The bits fill Mods in the order written, so the caller that packs them must keep the same order.
Mods mods_from_bits(int bits) {
    return Mods{(bits & 1) != 0, (bits & 2) != 0,  (bits & 4) != 0,
                (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
}

std::optional<Key> bios_key(std::string_view code, std::string_view key, Mods m) {
    if (m.meta) return std::nullopt;
    // NumpadEnter is kept out because it is handled with Enter below. Any other keypad code ends
    // here, even one that keypad_key does not know.
    if (code.substr(0, 6) == "Numpad" && code != "NumpadEnter") return keypad_key(code, m);
    if (const Cursor* c = find_cursor(code)) return cursor_key(*c, m);

    if (code == "Enter" || code == "NumpadEnter") {
        if (m.alt) return std::nullopt;
        return Key{static_cast<std::uint8_t>(m.ctrl ? 10 : 13), scan::ENTER};
    }
    if (code == "Escape") {
        if (m.alt) return std::nullopt;
        return Key{27, scan::ESC};
    }
    if (code == "Backspace") {
        if (m.alt) return std::nullopt;
        return Key{static_cast<std::uint8_t>(m.ctrl ? 127 : 8), scan::BACKSPACE};
    }
    if (code == "Tab") {
        if (m.alt || m.ctrl) return std::nullopt;
        // Shift+Tab has ASCII 0, so only the scan code tells it.
        return Key{static_cast<std::uint8_t>(m.shift ? 0 : 9), scan::TAB};
    }
    if (code == "Space") return Key{' ', scan::SPACE};
    if (code.size() >= 2 && code[0] == 'F' &&
        code.find_first_not_of("0123456789", 1) == code.npos) {
        int n = std::stoi(std::string(code.substr(1)));
        if (n < 1 || n > 10) return std::nullopt;
        // Alt wins over Ctrl, and Ctrl over Shift. Shift+F3 gives 54h + 2 = 56h, Alt+F10 gives 68h
        // + 9 = 71h.
        int base = m.alt ? 0x68 : m.ctrl ? 0x5E : m.shift ? 0x54 : scan::F1;
        return Key{0, static_cast<std::uint8_t>(base + n - 1)};
    }

    // The typed character follows the user's own layout: the key at KeyQ that types 'a' on a
    // French keyboard gives 'a'.
    if (!m.ctrl && !m.alt && printable_ascii(key)) return host::key_for_char(key[0]);
    char c = us_char_at(code);
    if (!c) return std::nullopt;
    return character_key(c, m);
}

} // namespace tolu::web
