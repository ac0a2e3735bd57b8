// SPDX-License-Identifier: GPL-3.0-or-later
// NFC and NFKD, character names and the Indic character properties, from ICU (the
// programs; the browser has its own, see unicode_web.cpp).
#include "script.h"
#include "text.h"

#include <cstdio>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tolu::text {

namespace {

// The status comes from the caller's getter and is tested before the normalizer is used, since a
// failed getter gives no usable pointer. The text passes through ICU's UTF-16 string on its way.
std::u32string normalize(const icu::Normalizer2* normalizer, UErrorCode status,
                         std::u32string_view text) {
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no normalizer");
    icu::UnicodeString s = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<std::int32_t>(text.size()));
    icu::UnicodeString normal = normalizer->normalize(s, status);
    if (U_FAILURE(status)) throw std::runtime_error("normalisation failed");
    // Counted in code points, not UTF-16 units: U+1F600 is two units but one char32_t. That leaves
    // no room for a closing NUL, which ICU reports as a warning that U_FAILURE lets pass.
    std::u32string out(static_cast<std::size_t>(normal.countChar32()), U'\0');
    normal.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<std::int32_t>(out.size()),
                   status);
    if (U_FAILURE(status)) throw std::runtime_error("normalisation failed");
    return out;
}

} // namespace

std::u32string nfc(std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    return normalize(normalizer, status, text);
}

std::u32string nfkd(std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFKDInstance(status);
    return normalize(normalizer, status, text);
}

std::string describe(char32_t c) {
    char code[16];
    // At least four digits: 0xD0C gives U+0D0C, 0x1F600 gives U+1F600.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    char name[128] = "";
    UErrorCode status = U_ZERO_ERROR;
    u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    // Control characters have no name in ICU: the call succeeds with an empty string, and the code
    // stands alone.
    if (U_FAILURE(status) || name[0] == '\0') return code;
    return std::string(code) + " " + name;
}

namespace {

// A character has one value of this property, so at most one of the three tests below holds for
// it.
int syllabic(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_INDIC_SYLLABIC_CATEGORY);
}

} // namespace

bool is_consonant(char32_t c) {
    return syllabic(c) == U_INSC_CONSONANT;
}
bool is_virama(char32_t c) {
    return syllabic(c) == U_INSC_VIRAMA;
}
bool is_vowel_sign(char32_t c) {
    return syllabic(c) == U_INSC_VOWEL_DEPENDENT;
}

// U+0D46 is left; U+0D4A, drawn on both sides of its consonant, has another positional value and
// is not.
bool is_left(char32_t c) {
    return is_vowel_sign(c) &&
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_INDIC_POSITIONAL_CATEGORY) ==
               U_INPC_LEFT;
}

} // namespace tolu::text
