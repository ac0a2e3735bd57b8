// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, by hand: the same in every build (the browser has no ICU). Ill-formed
// input is read as the Unicode standard recommends: each maximal subpart of
// an ill-formed sequence is one U+FFFD.
#include "text.h"

namespace tolu::text {

char32_t next_code_point(std::string_view utf8, std::size_t& i, bool& ok) {
    constexpr char32_t REPLACEMENT = U'\uFFFD';
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    const unsigned lead = byte(i++);
    ok = true;
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0;
    unsigned low = 0x80, high = 0xBF; // the range of the first continuation byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        c = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        c = lead & 0x07;
        if (lead == 0xF0) low = 0x90;  // no overlong forms
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        ok = false;
        return REPLACEMENT;
    }
    for (int k = 0; k < more; ++k) {
        if (i >= utf8.size() || byte(i) < low || byte(i) > high) {
            ok = false;
            return REPLACEMENT;
        }
        c = (c << 6) | (byte(i++) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return c;
}

std::u32string from_utf8(std::string_view utf8) {
    std::u32string out;
    bool ok = true;
    for (std::size_t i = 0; i < utf8.size();) out.push_back(next_code_point(utf8, i, ok));
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = U'\uFFFD';
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string nfc(std::string_view utf8) {
    return to_utf8(nfc(from_utf8(utf8)));
}

} // namespace tolu::text
