// SPDX-License-Identifier: GPL-3.0-or-later
// What the conversion needs to know about Malayalam characters, from ICU's
// Indic syllabic and positional categories, and the chillus.
#pragma once

namespace tolu::text {

bool is_consonant(char32_t c); // a letter that takes vowel signs
bool is_virama(char32_t c);
bool is_vowel_sign(char32_t c); // a dependent vowel
bool is_left(char32_t c);       // a vowel sign drawn before its consonant

// The chillu of a consonant, the letter that the older spelling consonant,
// virama, ZWJ stands for (Unicode's chillu letters, U+0D54..U+0D56 and
// U+0D7A..U+0D7F); 0 for a consonant that has none.
constexpr char32_t chillu_of(char32_t consonant) {
    switch (consonant) {
    case U'\u0D23':
        return U'\u0D7A'; // ണ ൺ
    case U'\u0D28':
        return U'\u0D7B'; // ന ൻ
    case U'\u0D30':
        return U'\u0D7C'; // ര ർ
    case U'\u0D32':
        return U'\u0D7D'; // ല ൽ
    case U'\u0D33':
        return U'\u0D7E'; // ള ൾ
    case U'\u0D15':
        return U'\u0D7F'; // ക ൿ
    case U'\u0D2E':
        return U'\u0D54'; // മ ൔ
    case U'\u0D2F':
        return U'\u0D55'; // യ ൕ
    case U'\u0D34':
        return U'\u0D56'; // ഴ ൖ
    default:
        return 0;
    }
}

} // namespace tolu::text
