// SPDX-License-Identifier: GPL-3.0-or-later
// NFC and NFKD, character names and the Indic character properties in the browser:
// NFC and NFKD from the browser's own String.prototype.normalize, the rest from the
// tables made from ICU (unicode_tables.cpp).
#include "script.h"
#include "text.h"
#include "unicode_tables.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>

namespace tolu::text {
namespace {

// The normal form ("NFC", "NFKD") of UTF-8 text, as UTF-8 in memory from malloc.
// clang-format off
EM_JS(char*, browser_normal, (const char* utf8, const char* form), {
    const normal = UTF8ToString(utf8).normalize(UTF8ToString(form));
    const size = lengthBytesUTF8(normal) + 1;
    const out = _malloc(size);
    stringToUTF8(normal, out, size);
    return out;
});
// clang-format on

// The browser's strings pass through C strings, which end at a NUL: each
// piece between NULs on its own (a NUL composes with nothing on either side).
std::u32string normal(std::u32string_view text, const char* form) {
    std::u32string out;
    for (std::size_t at = 0;;) {
        std::size_t nul = text.find(U'\0', at);
        std::u32string_view piece = text.substr(at, nul == text.npos ? text.npos : nul - at);
        char* utf8 = browser_normal(to_utf8(piece).c_str(), form);
        out += from_utf8(utf8);
        std::free(utf8);
        if (nul == text.npos) return out;
        out += U'\0';
        at = nul + 1;
    }
}

} // namespace

std::u32string nfc(std::u32string_view text) {
    return normal(text, "NFC");
}

std::u32string nfkd(std::u32string_view text) {
    return normal(text, "NFKD");
}

std::string describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    const char* name = tables::name(c);
    return name ? std::string(code) + " " + name : std::string(code);
}

bool is_consonant(char32_t c) {
    return tables::indic(c) == tables::Indic::consonant;
}
bool is_virama(char32_t c) {
    return tables::indic(c) == tables::Indic::virama;
}
bool is_vowel_sign(char32_t c) {
    tables::Indic i = tables::indic(c);
    return i == tables::Indic::vowel_sign || i == tables::Indic::left_vowel_sign;
}
bool is_left(char32_t c) {
    return tables::indic(c) == tables::Indic::left_vowel_sign;
}

} // namespace tolu::text
