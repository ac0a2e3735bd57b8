// SPDX-License-Identifier: GPL-3.0-or-later
// Writes unicode_tables.cpp (to standard output) from ICU: the Indic
// categories of every code point as ranges, the names of the Malayalam block
// and the joiners.
#include "unicode_tables.h"

#include <cstdio>
#include <unicode/uchar.h>

namespace {

using tolu::text::tables::Indic;

Indic category(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_INDIC_SYLLABIC_CATEGORY)) {
    case U_INSC_CONSONANT:
        return Indic::consonant;
    case U_INSC_VIRAMA:
        return Indic::virama;
    case U_INSC_VOWEL_DEPENDENT:
        return u_getIntPropertyValue(c, UCHAR_INDIC_POSITIONAL_CATEGORY) == U_INPC_LEFT
                   ? Indic::left_vowel_sign
                   : Indic::vowel_sign;
    default:
        return Indic::other;
    }
}

const char* enumerator(Indic i) {
    switch (i) {
    case Indic::consonant:
        return "consonant";
    case Indic::virama:
        return "virama";
    case Indic::vowel_sign:
        return "vowel_sign";
    case Indic::left_vowel_sign:
        return "left_vowel_sign";
    default:
        return "other";
    }
}

} // namespace

int main() {
    std::printf("// SPDX-License-Identifier: GPL-3.0-or-later\n"
                "// Made by make_tables from ICU (Unicode %s); do not edit.\n",
                U_UNICODE_VERSION);
    std::printf("#include \"unicode_tables.h\"\n\n#include <algorithm>\n#include <iterator>\n\n");
    std::printf("namespace tolu::text::tables {\nnamespace {\n\n");
    std::printf("struct Range {\n    char32_t first, last;\n    Indic indic;\n};\n\n");
    std::printf("constexpr Range ranges[] = {\n");
    Indic run = Indic::other;
    UChar32 first = 0;
    for (UChar32 c = 0; c <= 0x110000; ++c) {
        Indic now = c <= 0x10FFFF ? category(c) : Indic::other;
        if (now == run) continue;
        if (run != Indic::other)
            std::printf("    {0x%04X, 0x%04X, Indic::%s},\n", static_cast<unsigned>(first),
                        static_cast<unsigned>(c - 1), enumerator(run));
        run = now;
        first = c;
    }
    std::printf("};\n\nstruct Name {\n    char32_t c;\n    const char* name;\n};\n\n");
    std::printf("constexpr Name names[] = {\n");
    auto named = [](UChar32 c) {
        char name[128] = "";
        UErrorCode status = U_ZERO_ERROR;
        u_charName(c, U_UNICODE_CHAR_NAME, name, sizeof name, &status);
        if (U_SUCCESS(status) && name[0])
            std::printf("    {0x%04X, \"%s\"},\n", static_cast<unsigned>(c), name);
    };
    for (UChar32 c = 0x0D00; c <= 0x0D7F; ++c) named(c);
    named(0x200C);
    named(0x200D);
    std::printf("};\n\n} // namespace\n\n");
    std::printf("const char* const version = \"%s\";\n\n", U_UNICODE_VERSION);
    std::printf(R"(Indic indic(char32_t c) {
    auto r = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                              [](char32_t v, const Range& range) { return v < range.first; });
    if (r == std::begin(ranges) || c > (--r)->last) return Indic::other;
    return r->indic;
}

const char* name(char32_t c) {
    auto n = std::lower_bound(std::begin(names), std::end(names), c,
                              [](const Name& entry, char32_t v) { return entry.c < v; });
    return n != std::end(names) && n->c == c ? n->name : nullptr;
}

} // namespace tolu::text::tables
)");
}
