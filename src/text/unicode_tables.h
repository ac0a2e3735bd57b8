// SPDX-License-Identifier: GPL-3.0-or-later
// The character facts the converter needs, as tables made from ICU by
// make_tables (for the browser, which has no ICU). tests/text checks them
// against the ICU the programs use.
#pragma once

namespace tolu::text::tables {

// The Indic syllabic category as far as the converter looks at it, with the
// vowel signs drawn before their consonant told apart.
enum class Indic : unsigned char { other, consonant, virama, vowel_sign, left_vowel_sign };

Indic indic(char32_t c);
// The character's Unicode name where the table has it (the Malayalam block,
// the joiners), else nullptr.
const char* name(char32_t c);
// The Unicode version the tables were made from.
extern const char* const version;

} // namespace tolu::text::tables
