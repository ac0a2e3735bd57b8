// SPDX-License-Identifier: GPL-3.0-or-later
// The Unicode layer without ICU (our UTF-8, the browser's tables) answers as
// ICU does, for every code point and for ill-formed UTF-8 of every kind.
#include "script.h"
#include "text.h"
#include "unicode_tables.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <random>
#include <string>
#include <vector>

namespace tolu::text {
namespace {

// Each step as ICU reads it: the code point (negative: ill-formed) and where
// the next one starts.
std::vector<std::pair<long, std::size_t>> icu_steps(const std::string& s) {
    std::vector<std::pair<long, std::size_t>> out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
    // U8_NEXT counts in 32-bit signed offsets, so the size is narrowed once here; the strings of
    // these tests are a few bytes long.
    auto n = static_cast<std::int32_t>(s.size());
    for (std::int32_t i = 0; i < n;) {
        UChar32 c = 0;
        U8_NEXT(p, i, n, c);
        // The macro has already moved i past what it read, so the pair holds where the next step
        // starts. For E0 A0 41 the steps are (-1, 2), the cut-off sequence, and then (0x41, 3).
        out.emplace_back(c < 0 ? -1 : c, static_cast<std::size_t>(i));
    }
    return out;
}

// Steps in the same form as icu_steps gives, so that two vectors compare equal only if values,
// errors and resume offsets all agree. The loop ends because next_code_point moves i forward.
std::vector<std::pair<long, std::size_t>> our_steps(const std::string& s) {
    std::vector<std::pair<long, std::size_t>> out;
    for (std::size_t i = 0; i < s.size();) {
        bool ok = true;
        char32_t c = next_code_point(s, i, ok);
        // U+FFFD can also be well-formed text (EF BF BD), so the flag and not the value tells an
        // error; the replacement character is checked here, since the pair records only -1.
        if (!ok) {
            EXPECT_EQ(static_cast<long>(c), 0xFFFD);
        }
        out.emplace_back(ok ? static_cast<long>(c) : -1, i);
    }
    return out;
}

std::string hex(const std::string& s) {
    std::string out;
    // Two digits, a space and the terminating null.
    char b[4];
    // Unsigned, or a byte from 80 up would be sign-extended and print as more than two digits.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

TEST(Utf8, ReadsEveryOneAndTwoByteStringAsIcuDoes) {
    for (int a = 0; a < 256; ++a) {
        std::string one(1, static_cast<char>(a));
        ASSERT_EQ(our_steps(one), icu_steps(one)) << hex(one);
        for (int b = 0; b < 256; ++b) {
            std::string two = one + static_cast<char>(b);
            ASSERT_EQ(our_steps(two), icu_steps(two)) << hex(two);
        }
    }
}

TEST(Utf8, ReadsIllFormedSequencesAsIcuDoes) {
    // Mostly pairs on either side of a limit: E0 needs a second byte from A0, ED one up to 9F
    // (surrogates follow), F0 one from 90, F4 one up to 8F (U+10FFFF). The rest are cut off,
    // interrupted or begin with a byte that starts nothing. Each is built from a C string, so a
    // case with a zero byte would end there.
    const std::vector<std::string> cases = {
        "\xE0\x80\x80",
        "\xE0\xA0\x80",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xEF\xBF\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xE0\xA0",
        "\xF0\x90\x80",
        "\xE0\xA0\x41",
        "\xF1\x80\x41\x80",
        "\xC0\xAF",
        "\xFF\xFE\x80",
        "\xE0\xB4\x95\xE0\xB5\x8D\xE0\xB4", // ക് and a cut-off character
    };
    for (const std::string& s : cases) EXPECT_EQ(our_steps(s), icu_steps(s)) << hex(s);
    // random strings, mostly of the bytes that start or continue sequences
    std::mt19937 rng(15);
    const unsigned char kinds[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2,
                                   0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int n = 0; n < 200000; ++n) {
        std::string s;
        // The length, 1 to 8, is drawn once, when the loop starts.
        for (int k = std::uniform_int_distribution<int>(1, 8)(rng); k > 0; --k)
            s += static_cast<char>(kinds[rng() % sizeof kinds]);
        ASSERT_EQ(our_steps(s), icu_steps(s)) << hex(s);
    }
}

TEST(Utf8, WritesEveryCodePointAsIcuDoes) {
    // Runs two past the last code point, 10FFFF, and through the surrogates, to cover values that
    // have no UTF-8 form.
    for (char32_t c = 0; c <= 0x110001; ++c) {
        char bytes[U8_MAX_LENGTH];
        std::int32_t n = 0;
        UBool error = false;
        U8_APPEND(reinterpret_cast<std::uint8_t*>(bytes), n, U8_MAX_LENGTH, static_cast<UChar32>(c),
                  error);
        // ICU only reports such a value, while to_utf8 must write U+FFFD for it, so the expected
        // bytes are built here, from offset 0.
        if (error) {
            n = 0;
            U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(bytes), n, 0xFFFD);
        }
        ASSERT_EQ(to_utf8(std::u32string(1, c)), std::string(bytes, static_cast<std::size_t>(n)))
            << std::hex << static_cast<unsigned>(c);
    }
}

// The browser's tables (unicode_tables.cpp) against the ICU of the programs:
// a failure here means they were made from another ICU; make them again
// (src/text/CMakeLists.txt says how).
TEST(UnicodeTables, GiveIcusIndicCategoriesForEveryCodePoint) {
    // Not fatal: after a version mismatch the loop still shows the first code point that differs.
    EXPECT_STREQ(tables::version, U_UNICODE_VERSION);
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        tables::Indic i = tables::indic(c);
        ASSERT_EQ(i == tables::Indic::consonant, is_consonant(c))
            << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(i == tables::Indic::virama, is_virama(c)) << std::hex << static_cast<unsigned>(c);
        // The table gives one category to a code point, so a left vowel sign must count as a vowel
        // sign here and as left in the next check.
        ASSERT_EQ(i == tables::Indic::vowel_sign || i == tables::Indic::left_vowel_sign,
                  is_vowel_sign(c))
            << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(i == tables::Indic::left_vowel_sign, is_left(c))
            << std::hex << static_cast<unsigned>(c);
    }
}

TEST(UnicodeTables, NameTheMalayalamBlockAndTheJoinersAsIcuDoes) {
    std::vector<char32_t> named;
    for (char32_t c = 0x0D00; c <= 0x0D7F; ++c) named.push_back(c);
    named.push_back(0x200C);
    named.push_back(0x200D);
    for (char32_t c : named) {
        const char* name = tables::name(c);
        // "U+" and four digits, enough for each code point in the list.
        std::string code = describe(c).substr(0, 6);
        // Without a name the description must be the code alone, as for an unassigned code point
        // of the block.
        EXPECT_EQ(name ? code + " " + name : code, describe(c));
    }
    // Outside the block and the two joiners the table has no names; 0D80 is the first code point
    // after the block.
    EXPECT_EQ(tables::name(U'a'), nullptr);
    EXPECT_EQ(tables::name(0x0D80), nullptr);
}

} // namespace
} // namespace tolu::text
