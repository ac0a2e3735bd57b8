// SPDX-License-Identifier: GPL-3.0-or-later
#include "keymap.h"

#include "machine/keys.h"

#include <string>

namespace tolu::web {
namespace {

using host::Key;

// The unshifted US character of the key at this place, or 0.
char us_char_at(std::string_view code) {
    // Letters go by place on the keyboard, not by what the layout prints there: "KeyQ" gives 'q'
    // in lower case, and Shift or Caps Lock is left to the modifiers passed on with it.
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
    // 0 can stand for "none" because no place in the table types a NUL; bios_key then reports no
    // key.
    return 0;
}

// The cursor block.
struct Cursor {
    const char* code;
    host::Named key;
};

constexpr Cursor cursors[] = {
    {"Home", host::Named::home},      {"End", host::Named::end},
    {"PageUp", host::Named::pgup},    {"PageDown", host::Named::pgdn},
    {"ArrowLeft", host::Named::left}, {"ArrowRight", host::Named::right},
    {"ArrowUp", host::Named::up},     {"ArrowDown", host::Named::down},
    {"Insert", host::Named::ins},     {"Delete", host::Named::del},
};

// The pointer leads into the constant table, so it stays valid and nobody frees it; null means the
// code is not a cursor key.
const Cursor* find_cursor(std::string_view code) {
    for (const Cursor& c : cursors)
        if (code == c.code) return &c;
    return nullptr;
}

// What a keypad key types, or 0.
char keypad_char(std::string_view code) {
    struct Pad {
        const char* code;
        char ch;
    };
    // NumpadEnter is absent because bios_key handles it together with the main Enter.
    static constexpr Pad pads[] = {
        {"Numpad7", '7'},        {"Numpad8", '8'},        {"Numpad9", '9'},
        {"Numpad4", '4'},        {"Numpad5", '5'},        {"Numpad6", '6'},
        {"Numpad1", '1'},        {"Numpad2", '2'},        {"Numpad3", '3'},
        {"Numpad0", '0'},        {"NumpadDecimal", '.'},  {"NumpadDivide", '/'},
        {"NumpadMultiply", '*'}, {"NumpadSubtract", '-'}, {"NumpadAdd", '+'},
    };
    for (const Pad& p : pads)
        if (code == p.code) return p.ch;
    return 0;
}

// A named key such as "Shift" or a character of several UTF-8 bytes fails the length test. Space
// is left out too, since bios_key has already matched it by its code.
bool printable_ascii(std::string_view key) {
    return key.size() == 1 && key[0] > ' ' && key[0] < 127;
}

} // namespace

// Bits above the sixth are ignored. For example 5 is 1 + 4, so the first and third values are
// true.
Mods mods_from_bits(int bits) {
    return Mods{(bits & 1) != 0, (bits & 2) != 0,  (bits & 4) != 0,
                (bits & 8) != 0, (bits & 16) != 0, (bits & 32) != 0};
}

std::optional<Key> bios_key(std::string_view code, std::string_view key, Mods mods) {
    if (mods.meta) return std::nullopt;
    const host::Modifiers m{mods.shift, mods.ctrl, mods.alt, mods.caps, mods.num};
    // An unlisted keypad code ends here with no key instead of falling through to the tests on its
    // text.
    if (code.substr(0, 6) == "Numpad" && code != "NumpadEnter") {
        char c = keypad_char(code);
        return c ? host::bios_keypad(c, m) : std::nullopt;
    }
    if (const Cursor* c = find_cursor(code)) return host::bios_named(c->key, m);

    if (code == "Enter" || code == "NumpadEnter") return host::bios_named(host::Named::enter, m);
    if (code == "Escape") return host::bios_named(host::Named::escape, m);
    if (code == "Backspace") return host::bios_named(host::Named::backspace, m);
    if (code == "Tab") return host::bios_named(host::Named::tab, m);
    if (code == "Space") return host::bios_named(host::Named::space, m);
    // The length test keeps a bare "F" away from stoi; "F5" passes 5 on.
    if (code.size() >= 2 && code[0] == 'F' && code.find_first_not_of("0123456789", 1) == code.npos)
        return host::bios_function(std::stoi(std::string(code.substr(1))), m);

    // Without Ctrl and Alt the user's own layout decides, with Shift already applied in the text.
    // Otherwise the key's place does, so Ctrl and Alt combinations stay put on every layout.
    if (!m.ctrl && !m.alt && printable_ascii(key)) return host::key_for_char(key[0]);
    char c = us_char_at(code);
    if (!c) return std::nullopt;
    // Shift is not tested, so Ctrl+Shift+C stays with the page as well, while Ctrl+Alt+C goes on
    // to the editor.
    if (m.ctrl && !m.alt && (c == 'c' || c == 'v' || c == 'x'))
        return std::nullopt; // the page's copy and paste
    return host::bios_character(c, m);
}

} // namespace tolu::web
