// What the conversion needs to know about Malayalam characters, from ICU's
// Indic syllabic and positional categories.
#pragma once

namespace tolu::text {

bool is_consonant(char32_t c); // a letter that takes vowel signs
bool is_virama(char32_t c);
bool is_vowel_sign(char32_t c); // a dependent vowel
bool is_left(char32_t c);       // a vowel sign drawn before its consonant

} // namespace tolu::text
