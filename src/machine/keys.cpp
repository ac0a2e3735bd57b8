// SPDX-License-Identifier: GPL-3.0-or-later
#include "keys.h"

#include <cctype>
#include <cstring>
#include <string>

namespace tolu::host {
namespace {

// Each row: the unshifted characters, the shifted ones, the first scan code.
struct Row {
    // The same position in plain and shifted means the same key, and its scan code is first plus
    // that position. Both strings must therefore have equal length, and a row can hold only keys
    // with consecutive codes.
    const char* plain;
    const char* shifted;
    std::uint8_t first;
};

// 'e' and 'E' are both at position 2 of the second row: 0x10 + 2 = 0x12.
constexpr Row rows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

std::optional<std::uint8_t> scan_of(char ch) {
    if (ch == ' ') return scan::SPACE;
    for (const Row& r : rows) {
        // The test of ch matters because strchr also finds the terminating zero, which would give
        // character 0 a scan code.
        if (const char* p = std::strchr(r.plain, ch); p && ch)
            return static_cast<std::uint8_t>(r.first + (p - r.plain));
        if (const char* p = std::strchr(r.shifted, ch); p && ch)
            return static_cast<std::uint8_t>(r.first + (p - r.shifted));
    }
    return std::nullopt;
}

} // namespace

std::optional<Key> key_for_char(char ch) {
    auto s = scan_of(ch);
    if (!s) return std::nullopt;
    return Key{static_cast<std::uint8_t>(ch), *s};
}

std::optional<Key> ctrl_key(char letter) {
    if (!std::islower(static_cast<unsigned char>(letter))) return std::nullopt;
    // 'c' gives 3 - the letter's place in the alphabet - with the scan code of its key. The
    // letters a to z are all in rows, so the result of scan_of holds a value for them.
    return Key{static_cast<std::uint8_t>(letter - 'a' + 1), *scan_of(letter)};
}

std::optional<Key> alt_key(char letter) {
    if (!std::islower(static_cast<unsigned char>(letter))) return std::nullopt;
    return Key{0, *scan_of(letter)};
}

std::optional<Key> named_key(std::string_view name) {
    struct Named {
        const char* name;
        Key key;
    };
    static const Named table[] = {
        {"Enter", {13, scan::ENTER}}, {"Tab", {9, scan::TAB}},      {"Esc", {27, scan::ESC}},
        {"BS", {8, scan::BACKSPACE}}, {"Space", {32, scan::SPACE}}, {"Left", {0, scan::LEFT}},
        {"Right", {0, scan::RIGHT}},  {"Up", {0, scan::UP}},        {"Down", {0, scan::DOWN}},
        {"Home", {0, scan::HOME}},    {"End", {0, scan::END}},      {"PgUp", {0, scan::PGUP}},
        {"PgDn", {0, scan::PGDN}},    {"Ins", {0, scan::INS}},      {"Del", {0, scan::DEL}},
        {"lt", {'<', 0x33}},
    };
    for (const Named& n : table)
        if (name == n.name) return n.key;
    if (name.size() >= 2 && name[0] == 'F') {
        std::string digits(name.substr(1));
        // At most two digits reach stoi, so it cannot overflow, and the length test above ensures
        // there is at least one. Comparing with to_string refuses leading zeros: F1 is a key, F01
        // is not.
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
            int n = std::stoi(digits);
            if (n >= 1 && n <= 10 && std::to_string(n) == digits)
                return Key{0, static_cast<std::uint8_t>(scan::F1 + n - 1)};
        }
    }
    // C-x stands for Ctrl and A-x for Alt; the letter must be lower case, or the called function
    // returns nothing.
    if (name.size() == 3 && name[1] == '-') {
        if (name[0] == 'C') return ctrl_key(name[2]);
        if (name[0] == 'A') return alt_key(name[2]);
    }
    return std::nullopt;
}

namespace {

constexpr char US_PLAIN[] = "`1234567890-=[]\\;',./";
constexpr char US_SHIFTED[] = "~!@#$%^&*()_+{}|:\"<>?";

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

char us_shifted(char c) {
    if (is_lower(c)) return static_cast<char>(c - 'a' + 'A');
    const char* p = std::strchr(US_PLAIN, c);
    // Characters without a shifted partner come back unchanged; the test of c keeps the
    // terminating zero from matching.
    return p && c ? US_SHIFTED[p - US_PLAIN] : c;
}

} // namespace

std::optional<Key> bios_character(char c, Modifiers m) {
    // Dereferences without a check, so it may be called only with characters found in rows, as the
    // cases below are.
    auto scan_of = [](char ch) { return key_for_char(ch)->scan; };
    // Alt is tested first and wins when Ctrl is held too.
    if (m.alt) {
        if (is_lower(c)) return alt_key(c);
        // Alt with 1..0, - and = reports 78h..83h.
        static constexpr char top[] = "1234567890-=";
        // '1' gives 0x78 and '=', at position 11, gives 0x83.
        if (const char* p = std::strchr(top, c); p && c)
            return Key{0, static_cast<std::uint8_t>(0x78 + (p - top))};
        return std::nullopt;
    }
    if (m.ctrl) {
        if (is_lower(c)) return ctrl_key(c);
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
    // Caps Lock reverses Shift for letters only: with both on, 'a' stays 'a', while '1' becomes
    // '!' from Shift alone. c is thus expected to be the key's unshifted character.
    bool upper = m.shift != (m.caps && is_lower(c));
    return key_for_char(upper ? us_shifted(c) : c);
}

std::optional<Key> bios_named(Named key, Modifiers m) {
    // The cursor block. With Ctrl: ctrl_scan, or nothing when it is 0.
    struct Cursor {
        Named key;
        std::uint8_t scan;
        std::uint8_t ctrl_scan;
    };
    static constexpr Cursor cursors[] = {
        {Named::home, scan::HOME, 0x77}, {Named::end, scan::END, 0x75},
        {Named::pgup, scan::PGUP, 0x84}, {Named::pgdn, scan::PGDN, 0x76},
        {Named::left, scan::LEFT, 0x73}, {Named::right, scan::RIGHT, 0x74},
        {Named::up, scan::UP, 0},        {Named::down, scan::DOWN, 0},
        {Named::ins, scan::INS, 0},      {Named::del, scan::DEL, 0},
    };
    switch (key) {
    case Named::enter:
        if (m.alt) return std::nullopt;
        // Ctrl changes the character but not the scan code: 10 instead of 13 here, 127 instead of
        // 8 for backspace.
        return Key{static_cast<std::uint8_t>(m.ctrl ? 10 : 13), scan::ENTER};
    case Named::escape:
        if (m.alt) return std::nullopt;
        return Key{27, scan::ESC};
    case Named::backspace:
        if (m.alt) return std::nullopt;
        return Key{static_cast<std::uint8_t>(m.ctrl ? 127 : 8), scan::BACKSPACE};
    case Named::tab:
        if (m.alt || m.ctrl) return std::nullopt;
        // Shift+Tab has character 0, so only the scan code tells it from other keys without a
        // character.
        return Key{static_cast<std::uint8_t>(m.shift ? 0 : 9), scan::TAB};
    case Named::space:
        // The same key whatever the modifiers.
        return Key{' ', scan::SPACE};
    default:
        break;
    }
    for (const Cursor& c : cursors) {
        if (c.key != key) continue;
        if (m.alt) return std::nullopt;
        // Shift is not looked at for cursor keys; Ctrl+Up, with ctrl_scan 0, yields nothing.
        if (m.ctrl) return c.ctrl_scan ? std::optional(Key{0, c.ctrl_scan}) : std::nullopt;
        return Key{0, c.scan};
    }
    return std::nullopt;
}

std::optional<Key> bios_function(int n, Modifiers m) {
    if (n < 1 || n > 10) return std::nullopt;
    // Each modifier has its own run of ten codes, with Alt before Ctrl before Shift: Ctrl+F3 is
    // 0x5E + 2 = 0x60.
    int base = m.alt ? 0x68 : m.ctrl ? 0x5E : m.shift ? 0x54 : scan::F1;
    return Key{0, static_cast<std::uint8_t>(base + n - 1)};
}

std::optional<Key> bios_keypad(char c, Modifiers m) {
    struct Pad {
        char ch;
        std::uint8_t scan;
        bool doubles; // a cursor key too
        // Read only when doubles is true; the other entries hold home just to fill the field.
        Named cursor;
    };
    static constexpr Pad pads[] = {
        {'7', 0x47, true, Named::home},  {'8', 0x48, true, Named::up},
        {'9', 0x49, true, Named::pgup},  {'4', 0x4B, true, Named::left},
        {'5', 0x4C, false, Named::home}, {'6', 0x4D, true, Named::right},
        {'1', 0x4F, true, Named::end},   {'2', 0x50, true, Named::down},
        {'3', 0x51, true, Named::pgdn},  {'0', 0x52, true, Named::ins},
        {'.', 0x53, true, Named::del},
    };
    static constexpr Pad ops[] = {
        {'/', 0x35, false, Named::home},
        {'*', 0x37, false, Named::home},
        {'-', 0x4A, false, Named::home},
        {'+', 0x4E, false, Named::home},
    };
    if (m.alt) return std::nullopt;
    for (const Pad& p : pads) {
        if (p.ch != c) continue;
        // Num Lock and Shift cancel each other: either one alone gives the digit, both or neither
        // give the cursor key. With Ctrl held it is treated as the cursor key.
        if (!m.ctrl && m.num != m.shift) return Key{static_cast<std::uint8_t>(p.ch), p.scan};
        // The 5 has no cursor function, so without its digit it yields nothing.
        if (!p.doubles) return std::nullopt;
        return bios_named(p.cursor, m);
    }
    // The operator keys ignore Num Lock and Shift, and yield nothing with Ctrl.
    for (const Pad& p : ops)
        if (p.ch == c && !m.ctrl) return Key{static_cast<std::uint8_t>(p.ch), p.scan};
    return std::nullopt;
}

} // namespace tolu::host
