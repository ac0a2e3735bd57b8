// Words and sentences with their .tlu bytes, written by hand from the key
// table (the key lines of fonts/tolu-font.txt): in Malayalam 'a' is മ, 'd' is െ, 'k' is ക,
// 'e' is the virama, '^' the ra sign, ... "\002" is the script marker, "\r" a
// line break.
#include "support.h"

#include <gtest/gtest.h>

namespace tolu::text {
namespace {

using test::table;

struct Case {
    const char* text;
    const char* tlu;
};

// Both ways: encode(text) == tlu and decode(tlu) == text.
const Case BOTH[] = {
    // every vowel, the composites as they are typed
    {"അ", "["},
    {"ആ", "[l"},
    {"ഇ", "]"},
    {"ഈ", "]L"},
    {"ഉ", "}"},
    {"ഊ", "}L"},
    {"ഋ", "\\"},
    {"എ", "`"},
    {"ഏ", "~"},
    {"ഐ", "d`"},
    {"ഒ", "{"},
    {"ഓ", "{l"},
    {"ഔ", "{L"},
    // every vowel sign on a consonant: pre-base signs before it
    {"കാ", "kl"},
    {"കി", "ki"},
    {"കീ", "kI"},
    {"കു", "ko"},
    {"കൂ", "kO"},
    {"കൃ", "kE"},
    {"കെ", "dk"},
    {"കേ", "Dk"},
    {"കൈ", "ddk"},
    {"കൊ", "dkl"},
    {"കോ", "Dkl"},
    {"കൌ", "dkL"},
    {"കൗ", "kL"},
    // ... and on a conjunct: pre-base signs before its last consonant,
    // the one the vowel belongs to (the others show their virama)
    {"സ്താ", "setl"},
    {"സ്തി", "seti"},
    {"സ്തീ", "setI"},
    {"സ്തു", "seto"},
    {"സ്തൂ", "setO"},
    {"സ്തൃ", "setE"},
    {"സ്തെ", "sedt"},
    {"സ്തേ", "seDt"},
    {"സ്തൈ", "seddt"},
    {"സ്തൊ", "sedtl"},
    {"സ്തോ", "seDtl"},
    {"സ്തൌ", "sedtL"},
    {"ന്ത്യേ", "FeteDu"},
    // a virama after a pre-base vowel sign stays with it: it does not join the next consonant
    {"കെ്ക", "dkek"},
    // the ra sign: before the consonant it follows, after the pre-base sign
    {"ക്ര", "^k"},
    {"ശ്രീ", "^SI"},
    {"സ്ത്രീ", "se^tI"},
    {"പ്രേമം", "D^WaA"},
    {"ക്രൊ", "d^kl"},
    {"ക്രൈ", "dd^k"},
    {"സ്ത്രോ", "seD^tl"},
    {"ര്ര", "^r"},
    {"ക്ര്", "^ke"},
    {"ക്ര്ക", "kerek"},
    {"ക്ര്ര", "ke^r"},
    // chillus, anusvara, visarga, virama
    {"അവൻ", "[vf"},
    {"അവർ", "[vU"},
    {"കാൽ", "klH"},
    {"അവൾ", "[vX"},
    {"കൺ", "kN"},
    {"മലയാളം", "ahulxA"},
    {"ദുഃഖം", "po|KA"},
    {"അത്", "[te"},
    {"അതു്", "[toe"},
    // ZWJ and ZWNJ
    {"ന്\u200D", "Fe>"},
    {"എന്\u200Dറെ", "`Fe>dR"},
    {"ക്\u200Cക", "ke<k"},
    {"ര്\u200Dക്കെ", "re>kedk"},
    // mixed lines: markers right before the first character of the other
    // script; spaces, digits and shared punctuation stay in the script in force
    {"TOLU ഒരു editor", "\002TOLU \002{ro \002editor"},
    {"x, ക", "\002x, \002k"},
    {"F5: help", "\002F5: help"},
    {"ക<ക", "k\002<\002k"},
    {"[ക]", "\002[\002k\002]"},
    {"A-Z ~ {}|\\^_`", "\002A-Z ~ {}|\\^_`"},
    // digits and punctuation in Malayalam
    {"1990-ൽ", "1990-H"},
    {"(കേരളം), 2.5% = \"?\" !@#$&'*+/:;", "(DkrxA), 2.5% = \"?\" !@#$&'*+/:;"},
    // tabs and line breaks
    {"ക\tക\nക", "k\tk\rk"},
    {"a\tb\n\nമ", "\002a\tb\r\r\002a"},
    {"", ""},
};

TEST(Convert, EncodesAndDecodesByTheKeyTable) {
    for (const Case& c : BOTH) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encode(c.text, table()).tlu, c.tlu);
        Decoded d = decode(c.tlu, table());
        EXPECT_EQ(d.text, c.text);
        EXPECT_TRUE(d.bad.empty());
    }
}

// Text that is not in the form decode gives: NFC first, CR LF is a line break.
TEST(Convert, EncodesUnnormalisedTextAndCrLf) {
    const Case cases[] = {
        {"\u0D15\u0D46\u0D3E", "dkl"}, // ക െ ാ is കൊ
        {"\u0D15\u0D47\u0D3E", "Dkl"},
        {"\u0D15\u0D46\u0D57", "dkL"},
        {"ക\r\nക\r\n", "k\rk\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tlu);
        EXPECT_EQ(encode(c.text, table()).tlu, c.tlu);
    }
}

// Documents not in the order typing gives read as the glyphs say.
TEST(Convert, DecodesDocumentsInAnyOrder) {
    const Case cases[] = {
        // a pre-base sign or the ra sign with nothing after it
        {"\u0D46", "d"},
        {"\u0D46 ", "d "},
        {"\u0D4D\u0D30", "^"},
        {"\u0D46\u0D46", "dd"},
        // the sign after the consonant, or after the first half of a conjunct
        {"\u0D15\u0D46", "kd"},
        {"ക്ഷെ", "kedz"},
        {"ക്\u0D46", "ked"},
        // ra with a visible virama; a virama before ZWJ ends the cluster
        {"ക്ര", "ker"},
        {"ക്\u200Dര", "ke>r"},
        // markers that change nothing, and Malayalam keys in English
        {"dക", "\002d\002k"},
        {"ക", "\002\002k"},
        {"കാ", "\002\002kl"},
        // ൗ alone; േ ാ with nothing between, which NFC makes ോ
        {"\u0D57", "L"},
        {"\u0D4B", "Dl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tlu);
        EXPECT_EQ(decode(c.tlu, table()).text, c.text);
    }
}

TEST(Convert, BytesOutsideTheFormatBecomeReplacementCharacters) {
    for (int b = 0; b < 256; ++b) {
        bool text = b == 2 || b == 9 || b == 13 || (b >= 32 && b <= 126);
        if (text) continue;
        SCOPED_TRACE(b);
        std::string tlu = std::string("k") + static_cast<char>(b) + "d";
        Decoded d = decode(tlu, table());
        EXPECT_EQ(d.text, "ക\uFFFD\u0D46");
        ASSERT_EQ(d.bad.size(), 1u);
        EXPECT_EQ(d.bad[0].offset, 1u);
        EXPECT_EQ(d.bad[0].value, b);
    }
}

struct Refusal {
    const char* text;
    int line;
    int column;
    const char* says;
};

TEST(Convert, RefusesWhatTheEditorCannotHoldWithLineAndColumn) {
    const Refusal cases[] = {
        {"ഌ", 1, 1, "U+0D0C MALAYALAM LETTER VOCALIC L cannot be written"},
        {"ab\nxൠ", 2, 2, "U+0D60"},
        {"൧൦", 1, 1, "MALAYALAM DIGIT ONE cannot be written"},
        {"കഽ", 1, 2, "U+0D3D"},
        {"ൿ", 1, 1, "U+0D7F"},
        {"ൎക", 1, 1, "U+0D4E"},
        {"ഩ", 1, 1, "U+0D29"},
        {"ab Жc", 1, 4, "U+0416"},
        {"é", 1, 1, "U+00E9"},
        {"a\x01", 1, 2, "U+0001"},
        {"\x7f", 1, 1, "U+007F"},
        {"\xEF\xBB\xBFക", 1, 1, "U+FEFF"},
        {"കൄ", 1, 2, "U+0D44"},
        {"ാ", 1, 1, "VOWEL SIGN AA has no consonant to attach to"},
        {"ക ാ", 1, 3, "no consonant"},
        {"കാാ", 1, 3, "no consonant"},
        {"\n\n ി", 3, 2, "no consonant"},
        {"്", 1, 1, "VIRAMA has no consonant"},
        {"അ്", 1, 2, "no consonant"},
        {"ൻ്", 1, 2, "no consonant"},
        {"ക്്", 1, 3, "no consonant"},
        {"ൈ", 1, 1, "no consonant"},
        {"അാ", 1, 2, "ambiguous: it reads back as U+0D06"},
        {"ഇൗ", 1, 2, "ambiguous: it reads back as U+0D08"},
        {"ഉൗ", 1, 2, "ambiguous: it reads back as U+0D0A"},
        {"ഒാ", 1, 2, "ambiguous: it reads back as U+0D13"},
        {"ഒൗ", 1, 2, "ambiguous: it reads back as U+0D14"},
        {"ആാ", 1, 2, "no consonant"},
        {"a\rb", 1, 2, "carriage return"},
        {"ക\n\r", 2, 1, "carriage return"},
        {"ab\xFF", 1, 3, "not valid UTF-8"},
        {"ക\n\xC3(", 2, 1, "not valid UTF-8"},
        // columns count code points of the NFC text: ക െ ാ is one കൊ
        {"\u0D15\u0D46\u0D3Eഌ", 1, 3, "U+0D0C"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            encode(c.text, table());
            ADD_FAILURE() << "accepted";
        } catch (const Refused& r) {
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.column, c.column);
            EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        }
    }
}

TEST(Convert, RefusesDocumentsLongerThanTheBuffer) {
    std::string ma;
    for (std::size_t i = 0; i < MAXTEXT; ++i) ma += "മ";
    EXPECT_EQ(encode(ma, table()).tlu, std::string(MAXTEXT, 'a'));
    // the marker counts: 9998 English letters are 9999 bytes
    EXPECT_EQ(encode(std::string(MAXTEXT - 1, 'a'), table()).tlu.size(), MAXTEXT);
    for (bool replace : {false, true}) {
        try {
            encode(ma + "മ", table(), replace);
            ADD_FAILURE() << "accepted";
        } catch (const Refused& r) {
            EXPECT_EQ(r.column, 10000);
            EXPECT_NE(r.message.find("longer than 9999 bytes"), std::string::npos);
        }
        try {
            encode(std::string(MAXTEXT, 'a'), table(), replace);
            ADD_FAILURE() << "accepted";
        } catch (const Refused& r) {
            EXPECT_EQ(r.column, 9999);
        }
    }
}

TEST(Convert, ReplaceWritesAQuestionMarkForEachRefusedCharacter) {
    struct Replaced {
        const char* text;
        const char* tlu;
        const char* where; // line:column of each replacement
    };
    const Replaced cases[] = {
        // characters the font cannot write
        {"aഌb", "\002a?b", "1:2"},
        {"കഌ\nൠ", "k?\r?", "1:2 2:1"},
        {"കൄ", "k?", "1:2"},
        // signs with nothing to attach to, or that would read back as a letter
        {"ാക", "?k", "1:1"},
        {"അാ", "[?", "1:2"},
        // bytes that are no UTF-8, a carriage return alone
        {"ab\xFF", "\002ab?", "1:3"},
        {"a\rb", "\002a?b", "1:2"},
        // nothing to replace
        {"ക", "k", ""},
    };
    for (const Replaced& c : cases) {
        SCOPED_TRACE(c.text);
        Encoded e = encode(c.text, table(), true);
        EXPECT_EQ(e.tlu, c.tlu);
        std::string where;
        for (const Refused& r : e.replaced)
            where += (where.empty() ? "" : " ") + std::to_string(r.line) + ":" +
                     std::to_string(r.column);
        EXPECT_EQ(where, c.where);
    }
}

} // namespace
} // namespace tolu::text
