/*
 * Turns a character, or the written name of a key, into the ascii and scan pair of a key press.
 * Printing characters get their scan code from their place in the layout rows, which the Ctrl and
 * Alt forms use too; other keys come from a fixed table, and F1 to F10 are worked out from their
 * number. What has no key gives an empty optional.
 */
#include "keys.h"

#include <cctype>
#include <cstring>
#include <string>

namespace tolu::host {
namespace {

// Each row: the unshifted characters, the shifted ones, the first scan code.
struct Row {
    // plain and shifted must line up, since the index alone gives the scan code: '2' and '@' both
    // stand at 1 in the first row, so both give 0x03.
    const char* plain;
    const char* shifted;
    std::uint8_t first;
};

constexpr Row rows[] = {
    {"1234567890-=", "!@#$%^&*()_+", 0x02},
    {"qwertyuiop[]", "QWERTYUIOP{}", 0x10},
    {"asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E},
    {"\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B},
};

std::optional<std::uint8_t> scan_of(char ch) {
    if (ch == ' ') return scan::SPACE;
    for (const Row& r : rows) {
        // strchr also finds the closing NUL, so without the test of ch a zero character would get
        // a code past the row's end.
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

// Takes lower case only: 'a' gives 1, 'z' 26. Every such letter is in the rows, so scan_of has a
// value here.
std::optional<Key> ctrl_key(char letter) {
    if (!std::islower(static_cast<unsigned char>(letter))) return std::nullopt;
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
        // At most two digits reach stoi, so it cannot overflow; comparing the number written back
        // rejects "F05".
        if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
            int n = std::stoi(digits);
            if (n >= 1 && n <= 10 && std::to_string(n) == digits)
                return Key{0, static_cast<std::uint8_t>(scan::F1 + n - 1)};
        }
    }
    if (name.size() == 3 && name[1] == '-') {
        if (name[0] == 'C') return ctrl_key(name[2]);
        if (name[0] == 'A') return alt_key(name[2]);
    }
    return std::nullopt;
}

} // namespace tolu::host
