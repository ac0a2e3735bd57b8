// SPDX-License-Identifier: GPL-3.0-or-later
#include "keymap.h"

#include "machine/keys.h"

#include <cstring>

namespace tolu::sdl {
namespace {

using host::Key;

// Unshifted characters of the US keyboard besides the letters, which is_us_plain tests as a range.
// Shifted ones such as '!' are absent, because bios_key passes Shift on separately in the
// modifiers.
constexpr char US_PLAIN[] = "`1234567890-=[]\\;',./";

bool is_us_plain(SDL_Keycode sym) {
    if (sym >= 'a' && sym <= 'z') return true;
    // The range test must come before the cast and the search: strchr would find the string's own
    // terminator for 0, and a large keycode cut down to a char could match by accident.
    return sym > 0 && sym < 127 && std::strchr(US_PLAIN, static_cast<char>(sym));
}

// The unshifted US character of the key at this position, or 0.
char us_char_at(SDL_Scancode sc) {
    // This arithmetic relies on SDL numbering the letter scancodes in alphabetical order:
    // SDL_SCANCODE_C is A + 2 and gives 'c'.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (sc - SDL_SCANCODE_A));
    // SDL places the scancode of 0 after that of 9, so 0 can't join this sum and has its own case
    // below.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<char>('1' + (sc - SDL_SCANCODE_1));
    switch (sc) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return '-';
    case SDL_SCANCODE_EQUALS:
        return '=';
    case SDL_SCANCODE_LEFTBRACKET:
        return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
        return ']';
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
        return '\\';
    case SDL_SCANCODE_SEMICOLON:
        return ';';
    case SDL_SCANCODE_APOSTROPHE:
        return '\'';
    case SDL_SCANCODE_GRAVE:
        return '`';
    case SDL_SCANCODE_COMMA:
        return ',';
    case SDL_SCANCODE_PERIOD:
        return '.';
    case SDL_SCANCODE_SLASH:
        return '/';
    default:
        return 0;
    }
}

// The cursor block.
struct Cursor {
    SDL_Keycode sym;
    host::Named key;
};

// Matched by keycode rather than place. Keypad keys have keycodes of their own, and bios_key has
// dealt with them before it searches here.
constexpr Cursor cursors[] = {
    {SDLK_HOME, host::Named::home},   {SDLK_END, host::Named::end},
    {SDLK_PAGEUP, host::Named::pgup}, {SDLK_PAGEDOWN, host::Named::pgdn},
    {SDLK_LEFT, host::Named::left},   {SDLK_RIGHT, host::Named::right},
    {SDLK_UP, host::Named::up},       {SDLK_DOWN, host::Named::down},
    {SDLK_INSERT, host::Named::ins},  {SDLK_DELETE, host::Named::del},
};

const Cursor* find_cursor(SDL_Keycode sym) {
    for (const Cursor& c : cursors)
        if (c.sym == sym) return &c;
    return nullptr;
}

// What a keypad key types, or 0.
char keypad_char(SDL_Scancode sc) {
    struct Pad {
        SDL_Scancode sc;
        char ch;
    };
    // The character is the same whatever Num Lock says; callers weigh the modifiers themselves.
    // The table covers each scancode that is_keypad accepts, so a new one there needs a row here.
    static constexpr Pad pads[] = {
        {SDL_SCANCODE_KP_7, '7'},        {SDL_SCANCODE_KP_8, '8'},
        {SDL_SCANCODE_KP_9, '9'},        {SDL_SCANCODE_KP_4, '4'},
        {SDL_SCANCODE_KP_5, '5'},        {SDL_SCANCODE_KP_6, '6'},
        {SDL_SCANCODE_KP_1, '1'},        {SDL_SCANCODE_KP_2, '2'},
        {SDL_SCANCODE_KP_3, '3'},        {SDL_SCANCODE_KP_0, '0'},
        {SDL_SCANCODE_KP_PERIOD, '.'},   {SDL_SCANCODE_KP_DIVIDE, '/'},
        {SDL_SCANCODE_KP_MULTIPLY, '*'}, {SDL_SCANCODE_KP_MINUS, '-'},
        {SDL_SCANCODE_KP_PLUS, '+'},
    };
    for (const Pad& p : pads)
        if (p.sc == sc) return p.ch;
    return 0;
}

bool is_keypad(SDL_Scancode sc) {
    // Keypad Enter lies inside this scancode range but has no row in keypad_char. Without the
    // exclusion bios_key would return nothing for it instead of treating it as Enter.
    return sc >= SDL_SCANCODE_KP_DIVIDE && sc <= SDL_SCANCODE_KP_PERIOD &&
           sc != SDL_SCANCODE_KP_ENTER;
}

} // namespace

// Tries the keypad by place, then named keys and F1 to F10 by keycode, and last the characters.
// F11 and F12 fall through every step and give nothing.
std::optional<Key> bios_key(const SDL_Keysym& key) {
    const host::Modifiers m{(key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0,
                            (key.mod & KMOD_ALT) != 0, (key.mod & KMOD_CAPS) != 0,
                            (key.mod & KMOD_NUM) != 0};
    const SDL_Keycode sym = key.sym;

    if (is_keypad(key.scancode)) {
        char c = keypad_char(key.scancode);
        return c ? host::bios_keypad(c, m) : std::nullopt;
    }
    if (const Cursor* c = find_cursor(sym)) return host::bios_named(c->key, m);

    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return host::bios_named(host::Named::enter, m);
    case SDLK_ESCAPE:
        return host::bios_named(host::Named::escape, m);
    case SDLK_BACKSPACE:
        return host::bios_named(host::Named::backspace, m);
    case SDLK_TAB:
        return host::bios_named(host::Named::tab, m);
    case SDLK_SPACE:
        return host::bios_named(host::Named::space, m);
    default:
        break;
    }

    if (sym >= SDLK_F1 && sym <= SDLK_F10) return host::bios_function(1 + (sym - SDLK_F1), m);

    // The user's layout wins when it gives a plain US character; otherwise the key's place
    // decides. On a French layout the key that types '&' sits where US has 1, so it becomes '1',
    // while a key that types 'a' stays 'a' wherever it is.
    char c = is_us_plain(sym) ? static_cast<char>(sym) : us_char_at(key.scancode);
    if (!c) return std::nullopt;
    return host::bios_character(c, m);
}

bool makes_text(const SDL_Keysym& key) {
    if (is_keypad(key.scancode)) {
        char c = keypad_char(key.scancode);
        bool digit = (c >= '0' && c <= '9') || c == '.';
        // Digits and the point make text only with Num Lock on, the operators with or without it,
        // and none of them with Ctrl.
        return c && (!digit || (key.mod & KMOD_NUM) != 0) && !(key.mod & KMOD_CTRL);
    }
    const SDL_Keycode sym = key.sym;
    // Keycodes with the scancode bit stand for keys without a character, such as arrows and
    // function keys. Those below space include Enter, Tab, Escape and Backspace, and 127 is
    // Delete.
    if ((sym & SDLK_SCANCODE_MASK) || sym < ' ' || sym == 127) return false;
    if (!(key.mod & KMOD_CTRL)) return true;
    // X's control characters: Ctrl with @..~ or space, 2..8 and /
    return !(sym == ' ' || (sym >= '@' && sym <= '~') || (sym >= '2' && sym <= '8') || sym == '/');
}

bool typed_as_text(const SDL_Keysym& key) {
    // The range is Unicode's Malayalam block, since SDL keycodes of character keys are Unicode
    // values. With Ctrl or Alt held the answer is false, and bios_key can still find the key by
    // its place.
    return key.sym >= 0x0D00 && key.sym <= 0x0D7F && !(key.mod & (KMOD_CTRL | KMOD_ALT));
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
    // Either Enter key counts, and Caps Lock or Num Lock makes no difference.
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) &&
           !(key.mod & (KMOD_CTRL | KMOD_SHIFT));
}

Clipboard clipboard_command(const SDL_Keysym& key) {
    if (!(key.mod & KMOD_CTRL) || (key.mod & (KMOD_ALT | KMOD_GUI))) return Clipboard::none;
    // The character is chosen as in bios_key, so Ctrl with the key at the US C place copies under
    // a Malayalam layout too. Shift isn't tested: Ctrl+Shift+C also copies.
    char c = is_us_plain(key.sym) ? static_cast<char>(key.sym) : us_char_at(key.scancode);
    return c == 'c' ? Clipboard::copy : c == 'v' ? Clipboard::paste : Clipboard::none;
}

} // namespace tolu::sdl
