/*
 * Translates an SDL key press into the character and scan code that a PC BIOS would report.
 * bios_key tries the keypad by position, then the cursor block, the named keys, F1 to F10 and last
 * the keys with a character of their own; the first group that claims the key decides, and an
 * empty result means that it reports nothing with those modifiers. The full-screen and clipboard
 * tests read the same SDL key but stand apart: bios_key does not ask them, and passes Ctrl+C on
 * like any other Ctrl letter.
 */
#include "keymap.h"

#include "platform/keys.h"

#include <cstring>

namespace tolu::sdl {
namespace {

using host::Key;
namespace scan = host::scan;

// The two strings run in parallel: the same index is the same key, as '2' and '@' both at index 2.
// A change to one needs the same change in the other.
constexpr char US_PLAIN[] = "`1234567890-=[]\\;',./";
constexpr char US_SHIFTED[] = "~!@#$%^&*()_+{}|:\"<>?";

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_us_plain(SDL_Keycode sym) {
    if (sym >= 'a' && sym <= 'z') return true;
    // The lower bound matters because strchr also finds the terminating zero; the upper one keeps
    // the cast within char.
    return sym > 0 && sym < 127 && std::strchr(US_PLAIN, static_cast<char>(sym));
}

// The unshifted US character of the key at this position, or 0.
char us_char_at(SDL_Scancode sc) {
    // SDL numbers the letters, and the digits 1 to 9, without gaps in this order. 0 follows 9
    // there, so it has a case of its own below.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (sc - SDL_SCANCODE_A));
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

char us_shifted(char c) {
    if (is_lower(c)) return static_cast<char>(c - 'a' + 'A');
    const char* p = std::strchr(US_PLAIN, c);
    return p ? US_SHIFTED[p - US_PLAIN] : c;
}

// The result of key_for_char is used without a test, so c must be a character that some key types;
// the callers pass only the punctuation and digits of their own cases.
std::uint8_t scan_of(char c) {
    return host::key_for_char(c)->scan;
}

struct Mods {
    bool shift, ctrl, alt, caps, num;
};

// A key with a character of its own: letters, digits, punctuation.
std::optional<Key> character_key(char c, Mods m) {
    // Alt is tested before Ctrl, so Ctrl+Alt with a key counts as Alt.
    if (m.alt) {
        if (is_lower(c)) return host::alt_key(c);
        // Alt with 1..0, - and = reports 78h..83h.
        static constexpr char top[] = "1234567890-=";
        // The place in the string gives the code: '1' is 78h, '0' at index 9 is 81h, '=' at index
        // 11 is 83h.
        if (const char* p = std::strchr(top, c))
            return Key{0, static_cast<std::uint8_t>(0x78 + (p - top))};
        return std::nullopt;
    }
    if (m.ctrl) {
        if (is_lower(c)) return host::ctrl_key(c);
        // The codes are those of the ASCII control characters, some named after the shifted
        // character: '6' stands for Ctrl+^ (5Eh and 1Fh give 1Eh), '-' for Ctrl+_ and '2' for
        // Ctrl+@, which is character 0 and is known by its scan code alone. Shift makes no
        // difference here.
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
    // Caps Lock inverts Shift for letters only: with both, 'a' stays 'a', while '1' with Caps Lock
    // alone stays '1'.
    bool upper = m.shift != (m.caps && is_lower(c));
    return host::key_for_char(upper ? us_shifted(c) : c);
}

// The cursor block. ctrl_scan 0: with Ctrl only the enhanced functions
// report the key.
struct Cursor {
    SDL_Keycode sym;
    std::uint8_t scan;
    std::uint8_t ctrl_scan;
};

constexpr Cursor cursors[] = {
    {SDLK_HOME, scan::HOME, 0x77},   {SDLK_END, scan::END, 0x75},
    {SDLK_PAGEUP, scan::PGUP, 0x84}, {SDLK_PAGEDOWN, scan::PGDN, 0x76},
    {SDLK_LEFT, scan::LEFT, 0x73},   {SDLK_RIGHT, scan::RIGHT, 0x74},
    {SDLK_UP, scan::UP, 0},          {SDLK_DOWN, scan::DOWN, 0},
    {SDLK_INSERT, scan::INS, 0},     {SDLK_DELETE, scan::DEL, 0},
};

const Cursor* find_cursor(SDL_Keycode sym) {
    for (const Cursor& c : cursors)
        if (c.sym == sym) return &c;
    return nullptr;
}

// Shift is not looked at, so Shift+Left reports the same key as Left.
std::optional<Key> cursor_key(const Cursor& c, Mods m) {
    if (m.alt) return std::nullopt;
    if (m.ctrl) return c.ctrl_scan ? std::optional(Key{0, c.ctrl_scan}) : std::nullopt;
    return Key{0, c.scan};
}

// The keypad: digits while Num Lock (inverted by Shift) is on, else the
// cursor keys it doubles as.
std::optional<Key> keypad_key(SDL_Scancode sc, Mods m) {
    struct Pad {
        SDL_Scancode sc;
        char ch;
        std::uint8_t scan;
        SDL_Keycode cursor; // SDLK_UNKNOWN: a digit or nothing
    };
    static constexpr Pad pads[] = {
        {SDL_SCANCODE_KP_7, '7', 0x47, SDLK_HOME},
        {SDL_SCANCODE_KP_8, '8', 0x48, SDLK_UP},
        {SDL_SCANCODE_KP_9, '9', 0x49, SDLK_PAGEUP},
        {SDL_SCANCODE_KP_4, '4', 0x4B, SDLK_LEFT},
        {SDL_SCANCODE_KP_5, '5', 0x4C, SDLK_UNKNOWN},
        {SDL_SCANCODE_KP_6, '6', 0x4D, SDLK_RIGHT},
        {SDL_SCANCODE_KP_1, '1', 0x4F, SDLK_END},
        {SDL_SCANCODE_KP_2, '2', 0x50, SDLK_DOWN},
        {SDL_SCANCODE_KP_3, '3', 0x51, SDLK_PAGEDOWN},
        {SDL_SCANCODE_KP_0, '0', 0x52, SDLK_INSERT},
        {SDL_SCANCODE_KP_PERIOD, '.', 0x53, SDLK_DELETE},
    };
    static constexpr Pad ops[] = {
        {SDL_SCANCODE_KP_DIVIDE, '/', 0x35, SDLK_UNKNOWN},
        {SDL_SCANCODE_KP_MULTIPLY, '*', 0x37, SDLK_UNKNOWN},
        {SDL_SCANCODE_KP_MINUS, '-', 0x4A, SDLK_UNKNOWN},
        {SDL_SCANCODE_KP_PLUS, '+', 0x4E, SDLK_UNKNOWN},
    };
    if (m.alt) return std::nullopt;
    for (const Pad& p : pads) {
        if (p.sc != sc) continue;
        // Num Lock and Shift cancel each other: 7 gives '7' with exactly one of them and Home with
        // both or neither. Ctrl always leads on to the cursor key.
        if (!m.ctrl && m.num != m.shift) return Key{static_cast<std::uint8_t>(p.ch), p.scan};
        if (p.cursor == SDLK_UNKNOWN) return std::nullopt;
        // find_cursor cannot fail here, because each cursor key named in pads has its row in
        // cursors; a new row in pads must keep to that.
        return cursor_key(*find_cursor(p.cursor), m);
    }
    // The operators give the same character whatever Num Lock and Shift are, and nothing with
    // Ctrl.
    for (const Pad& p : ops)
        if (p.sc == sc && !m.ctrl) return Key{static_cast<std::uint8_t>(p.ch), p.scan};
    return std::nullopt;
}

// Keypad Enter lies inside this range of scancodes but is left out, so that bios_key treats it
// like Return.
bool is_keypad(SDL_Scancode sc) {
    return sc >= SDL_SCANCODE_KP_DIVIDE && sc <= SDL_SCANCODE_KP_PERIOD &&
           sc != SDL_SCANCODE_KP_ENTER;
}

} // namespace

std::optional<Key> bios_key(const SDL_Keysym& key) {
    const Mods m{(key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0, (key.mod & KMOD_ALT) != 0,
                 (key.mod & KMOD_CAPS) != 0, (key.mod & KMOD_NUM) != 0};
    const SDL_Keycode sym = key.sym;

    // Final even when the result is empty: a keypad key that reports nothing must not be tried
    // again as a character.
    if (is_keypad(key.scancode)) return keypad_key(key.scancode, m);
    if (const Cursor* c = find_cursor(sym)) return cursor_key(*c, m);

    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        if (m.alt) return std::nullopt;
        return Key{static_cast<std::uint8_t>(m.ctrl ? 10 : 13), scan::ENTER};
    case SDLK_ESCAPE:
        if (m.alt) return std::nullopt;
        return Key{27, scan::ESC};
    case SDLK_BACKSPACE:
        if (m.alt) return std::nullopt;
        return Key{static_cast<std::uint8_t>(m.ctrl ? 127 : 8), scan::BACKSPACE};
    case SDLK_TAB:
        if (m.alt || m.ctrl) return std::nullopt;
        // Shift+Tab has Tab's scan code with character 0, which tells it from Tab itself.
        return Key{static_cast<std::uint8_t>(m.shift ? 0 : 9), scan::TAB};
    case SDLK_SPACE:
        return Key{' ', scan::SPACE};
    default:
        break;
    }

    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        // With several modifiers Alt wins over Ctrl, and Ctrl over Shift. Shift+F3 gives 54h + 2 =
        // 56h.
        int base = m.alt ? 0x68 : m.ctrl ? 0x5E : m.shift ? 0x54 : scan::F1;
        return Key{0, static_cast<std::uint8_t>(base + (sym - SDLK_F1))};
    }

    // The user's layout decides as long as it gives an unshifted US character, so letters follow
    // an AZERTY keyboard. Otherwise the position does: on a Cyrillic layout the key where a US
    // keyboard has A still gives 'a'.
    char c = is_us_plain(sym) ? static_cast<char>(sym) : us_char_at(key.scancode);
    if (!c) return std::nullopt;
    return character_key(c, m);
}

bool is_fullscreen_toggle(const SDL_Keysym& key) {
    // Either Alt key will do, and the lock keys do not matter.
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) &&
           !(key.mod & (KMOD_CTRL | KMOD_SHIFT));
}

Clipboard clipboard_command(const SDL_Keysym& key) {
    // Shift is not excluded, so Ctrl+Shift+C copies as well.
    if (!(key.mod & KMOD_CTRL) || (key.mod & (KMOD_ALT | KMOD_GUI))) return Clipboard::none;
    char c = is_us_plain(key.sym) ? static_cast<char>(key.sym) : us_char_at(key.scancode);
    return c == 'c' ? Clipboard::copy : c == 'v' ? Clipboard::paste : Clipboard::none;
}

} // namespace tolu::sdl
