// UTF-8, NFC and character properties, from ICU.
#include "script.h"
#include "text.h"

#include <cstdio>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tolu::text {

// Converts between UTF-8 and code points, composes text to NFC and answers questions about
// characters, all through ICU. Normalising UTF-8 runs from_utf8, the UTF-32 nfc and to_utf8 in
// turn, so ill-formed bytes have become U+FFFD before the normalizer sees them. The functions keep
// no state of their own between calls, and the character predicates share syllabic, which reads
// one ICU property.
std::u32string from_utf8(std::string_view utf8) {
    std::u32string out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    auto length = static_cast<std::int32_t>(utf8.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        // U8_NEXT moves i itself, which is why the loop has no step, and leaves c negative for an
        // ill-formed sequence.
        U8_NEXT(s, i, length, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string to_utf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
        char bytes[U8_MAX_LENGTH];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(bytes), n, U8_MAX_LENGTH, static_cast<UChar32>(c),
                  error);
        // A surrogate or a value above U+10FFFF sets error; n goes back to 0 so that U+FFFD is the
        // only thing appended.
        if (error) {
            n = 0;
            U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(bytes), n, 0xFFFD);
        }
        out.append(bytes, static_cast<std::size_t>(n));
    }
    return out;
}

std::u32string nfc(std::u32string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU has no NFC normalizer");
    icu::UnicodeString s = icu::UnicodeString::fromUTF32(
        reinterpret_cast<const UChar32*>(text.data()), static_cast<std::int32_t>(text.size()));
    icu::UnicodeString normal = normalizer->normalize(s, status);
    if (U_FAILURE(status)) throw std::runtime_error("NFC normalisation failed");
    // ICU holds UTF-16, where a character above U+FFFF takes two units, so the size must come from
    // countChar32, not length.
    std::u32string out(static_cast<std::size_t>(normal.countChar32()), U'\0');
    normal.toUTF32(reinterpret_cast<UChar32*>(out.data()), static_cast<std::int32_t>(out.size()),
                   status);
    // A buffer with no room for a terminator gives only a warning, which U_FAILURE doesn't count.
    if (U_FAILURE(status)) throw std::runtime_error("NFC normalisation failed");
    return out;
}

std::string nfc(std::string_view utf8) {
    return to_utf8(nfc(from_utf8(utf8)));
}

std::string describe(char32_t c) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    char name[128] = "";
    UErrorCode status = U_ZERO_ERROR;
    u_charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, name, sizeof name, &status);
    if (U_FAILURE(status) || name[0] == '\0') return code;
    return std::string(code) + " " + name;
}

namespace {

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

bool is_left(char32_t c) {
    return is_vowel_sign(c) &&
           u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_INDIC_POSITIONAL_CATEGORY) ==
               U_INPC_LEFT;
}

} // namespace tolu::text
