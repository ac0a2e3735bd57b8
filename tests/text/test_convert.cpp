// SPDX-License-Identifier: GPL-3.0-or-later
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
    // ZWJ and ZWNJ (a chillu spelled with ZWJ: test_spellings.cpp)
    {"ക്\u200D", "ke>"},
    {"എന്ന്\u200D", "`FeFe>"},
    {"ക്\u200Cക", "ke<k"},
    {"റ്\u200Dക്കെ", "Re>kedk"},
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
        // a pre-base sign with nothing after it; two are the sign ai
        {"\u0D46", "d"},
        {"\u0D46 ", "d "},
        {"\u0D48", "dd"},
        // the ra sign alone stands on a dotted circle ("്ര" alone is a virama, then ra)
        {"\u25CC\u0D4D\u0D30", "^"},
        // the sign after the consonant: on a dotted circle, or the consonant would take
        // it; after the first half of a conjunct it is that of the consonant after
        {"\u0D15\u25CC\u0D46", "kd"},
        {"ക്ഷെ", "kedz"},
        {"ക്\u0D46", "ked"},
        // ra with a visible virama: a ZWNJ keeps it from being the ra sign; a
        // virama before ZWJ ends the cluster
        {"ക്\u200Cര", "ker"},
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

// Each case refused by convert, with its line, column and reason.
template <std::size_t N, class Convert>
void expect_refusals(const Refusal (&cases)[N], Convert convert) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            convert(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const Refused& r) {
            EXPECT_EQ(r.line, c.line);
            EXPECT_EQ(r.column, c.column);
            EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        }
    }
}

TEST(Convert, RefusesWhatTheEditorCannotHoldWithLineAndColumn) {
    const Refusal cases[] = {
        {"ഌ", 1, 1, "U+0D0C MALAYALAM LETTER VOCALIC L cannot be written"},
        {"ab\nxൠ", 2, 2, "U+0D60"},
        {"൧൦", 1, 1, "MALAYALAM DIGIT ONE cannot be written"},
        {"കഽ", 1, 2, "U+0D3D"},
        {"ൿ", 1, 1, "U+0D7F"},
        {"ക\u0D46\u0D46", 1, 3, "typewriter spelling of U+0D48"},
        {"ൎക", 1, 1, "U+0D4E"},
        {"ഩ", 1, 1, "U+0D29"},
        {"ab Жc", 1, 4, "U+0416"},
        {"é", 1, 1, "U+00E9"},
        {"a\x01", 1, 2, "U+0001"},
        {"\x7f", 1, 1, "U+007F"},
        {"\xEF\xBB\xBFക", 1, 1, "U+FEFF"},
        {"കൄ", 1, 2, "U+0D44"},
        // a sign on its own that would read back as part of a letter
        {"അാ", 1, 2, "ambiguous: it reads back as U+0D06"},
        {"ഇൗ", 1, 2, "ambiguous: it reads back as U+0D08"},
        {"ഉൗ", 1, 2, "ambiguous: it reads back as U+0D0A"},
        {"ഒാ", 1, 2, "ambiguous: it reads back as U+0D13"},
        {"ഒൗ", 1, 2, "ambiguous: it reads back as U+0D14"},
        {"\u0D46ക", 1, 1, "SIGN E on its own here reads back as part of the letter"},
        {"x \u0D46\u0D46", 1, 3, "SIGN E on its own here"},
        {"കാ\u0D46ക", 1, 3, "SIGN E on its own here"},
        {"\u0D46എ", 1, 1, "SIGN E on its own here"},
        {"\u0D47\u25CC\u0D4D\u0D30", 1, 1, "SIGN EE on its own here"},
        // a dotted circle only where decode writes one: before a sign the
        // consonant before would take, for the ra sign alone
        {"\u25CC\u0D3E", 1, 1, "U+25CC DOTTED CIRCLE is not needed here"},
        {"ക \u25CC\u0D46", 1, 3, "not needed"},
        {"ക\u25CC\u0D3E", 1, 2, "DOTTED CIRCLE and its sign would read back otherwise"},
        {"\u25CC\u0D4D", 1, 1, "not needed"},
        {"\u25CC", 1, 1, "U+25CC DOTTED CIRCLE cannot be written"},
        {"ക\u25CCx", 1, 2, "U+25CC DOTTED CIRCLE cannot be written"},
        {"\u25CC\u0D4D\u0D30ക", 1, 1, "would read back otherwise"},
        {"a\rb", 1, 2, "carriage return"},
        {"ക\n\r", 2, 1, "carriage return"},
        {"ab\xFF", 1, 3, "not valid UTF-8"},
        {"ക\n\xC3(", 2, 1, "not valid UTF-8"},
        // columns count code points of the NFC text: ക െ ാ is one കൊ
        {"\u0D15\u0D46\u0D3Eഌ", 1, 3, "U+0D0C"},
    };
    expect_refusals(cases, [](const char* text) { encode(text, table()); });
}

// Glyphs in any order, well-formed Malayalam or not (a person's typos, stray
// keys, English typed in the Malayalam script): each sequence has a text that
// encode writes back as the same glyphs. Both ways, as the table above.
TEST(Convert, WritesEveryGlyphSequenceAsTextThatComesBack) {
    const Case cases[] = {
        // h e l l o typed in Malayalam: la, virama, two aa signs, u
        {"ല്ാാു", "hello"},
        // a vowel sign or virama with no consonant to take it: on its own
        {"ാ", "l"},
        {"ക ാ", "k l"},
        {"കാാ", "kll"},
        {"കെി", "dki"},
        {"\n\n ി", "\r\r i"},
        {"്", "e"},
        {"അ്", "[e"},
        {"ൻ്", "fe"},
        {"ക്്", "kee"},
        {"ക്െ", "ked"},
        {"ആാ", "[ll"},
        {"ര\u200D്", "r>e"},
        {"2-ാമത്തേ", "2-lateDt"},
        {"a\u0D3Eb", "\002a\002l\002b"},
        // signs drawn around no consonant: the vowel sign they make
        {"ൈ", "dd"},
        {"ൊ", "dl"},
        {"ോ", "Dl"},
        {"ൌ", "dL"},
        // on a dotted circle where the consonant before would take the sign,
        // and the ra sign alone
        {"ക◌െ", "kd"},
        {"ക്ര◌െ", "^kd"},
        {"◌്ര", "^"},
        {"ക◌്ര", "k^"},
        {"ക്◌്ര", "ke^"},
        {"◌്രാ", "^l"},
        {"◌്രെ", "d^"},
        // a virama and ra drawn as they are: a ZWNJ keeps them from being the ra
        // sign, where they would be; one more for a ZWNJ drawn between them
        {"ക്\u200Cര", "ker"},
        {"യസ്\u200Cര", "user"},
        {"ക്\u200Cരാ", "kerl"},
        {"ക്\u200Cര്", "kere"},
        {"ക്ക്\u200Cര", "keker"},
        {"ക്\u200Cര്\u200Cര", "kerer"},
        {"ക്ര്\u200Cര", "^ker"},
        {"ക്\u200C\u200Cര", "ke<r"},
        {"ക്\u200C\u200C\u200Cര", "ke<<r"},
        {"്ര", "er"},
        {"്രരുര", "error"},
        // ... but not where the cluster goes on, as ra does in ക്ര്ക
        {"ക്ര്ക", "kerek"},
        {"ക്\u200Cര്ക", "ke<rek"},
        // the ra sign's cluster, a virama and a consonant: on a dotted circle,
        // or they would be one cluster
        {"ക്ര◌്ത", "^ket"},
        {"ക്ര◌്ര്ക", "^kerek"},
        {"ക്ര◌്ത്ര", "^ke^t"},
        {"ക്ര്", "^ke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tlu);
        Decoded d = decode(c.tlu, table());
        EXPECT_EQ(d.text, c.text);
        try {
            EXPECT_EQ(encode(c.text, table()).tlu, c.tlu);
        } catch (const Refused& r) {
            ADD_FAILURE() << r.what();
        }
    }
}

// Every problem is named, in the order of the text, the first 20 of them;
// the others are counted.
TEST(Convert, NamesEveryProblemTheFirst20OfThem) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> named; // line:column
        std::size_t count;
    };
    std::string many;
    std::vector<std::string> first20;
    for (int i = 1; i <= 25; ++i) {
        many += "a中\n";
        if (i <= 20) first20.push_back(std::to_string(i) + ":2");
    }
    const Case cases[] = {
        {"one", "ok 中", {"1:4"}, 1},
        {"each kind, in order", "中\nx\ry\n\xFFഅാ", {"1:1", "2:2", "3:1", "3:3"}, 4},
        {"past 20: counted", many, first20, 25},
        {"too long, with what is wrong before and after it",
         std::string(MAXTEXT, 'a') + "中",
         {"1:9999", "1:10000"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            encode(c.text, table());
            ADD_FAILURE() << "accepted";
        } catch (const Refused& r) {
            std::vector<std::string> named;
            for (const Problem& p : r.problems)
                named.push_back(std::to_string(p.line) + ":" + std::to_string(p.column));
            EXPECT_EQ(named, c.named);
            EXPECT_EQ(r.count, c.count);
            ASSERT_FALSE(r.problems.empty());
            EXPECT_EQ(r.line, r.problems[0].line);
            EXPECT_EQ(r.message, r.problems[0].message);
        }
    }
}

Encoded folding(std::string_view text) {
    Options fold;
    fold.fold = true;
    return encode(text, table(), fold);
}

// --fold: characters the font cannot write in the plain forms it has, each
// counted once; the text as it then reads back.
TEST(Fold, WritesPlainFormsTheFontHas) {
    struct Folded {
        const char* text;
        const char* reads; // decode of what is written
        std::size_t count;
    };
    const Folded cases[] = {
        // quotes, primes, dashes, the ellipsis, bullets
        {"“Quoted” — it’s…", "\"Quoted\" - it's...", 5},
        {"‘a’ ‚b‛ „c‟ «d» ‹e›", "'a' 'b' \"c\" \"d\" 'e'", 10},
        {"5′ 6″, ʼokina", "5' 6\", 'okina", 3},
        {"a‐b‑c‒d–e—f―g−h", "a-b-c-d-e-f-g-h", 7},
        {"• one ‣ two ◦ three ∙ four", "* one * two * three * four", 4},
        // spaces, line breaks, what is invisible
        {"a\u00A0b\u2009c\u202Fd\u3000e\u2003f", "a b c d e f", 5},
        {"a\rb\u2028c\u2029d\u0085e\x0C"
         "f",
         "a\nb\nc\nd\ne\nf", 5},
        {"\xEF\xBB\xBF"
         "a\u200Bb\u00ADc\u2060d\u200Ee\u202Bf\u202C",
         "abcdef", 7},
        // Malayalam digits, the dot reph
        {"൧൯൪൭", "1947", 4},
        {"൦-൯", "0-9", 2},
        {"കാൎത്തിക", "കാർത്തിക", 1},
        // signs, symbols, compatibility forms
        {"© 2026 ®", "(C) 2026 (R)", 2},
        {"3×4 ÷ 2 ⁄ ∕", "3x4 / 2 / /", 4},
        {"a → b ← c ⇒ d", "a -> b <- c => d", 3},
        {"½ ¼ ¾", "1/2 1/4 3/4", 3},
        {"㎏ ₂", "kg 2", 2},
        {"ＡＢＣ１２３", "ABC123", 6},
        // powers keep their caret; a fraction after a digit stands apart
        {"2⁷=128 x¹⁰ 10⁻³ n⁽ⁱ⁺¹⁾ aⁿ⁺¹", "2^7=128 x^10 10^-3 n^(i+1) a^(n+1)", 13},
        {"മീ² ㎡ ㎨", "മീ^2 m^2 m/s^2", 3},
        {"1½ ൧൴ ൳ ൘", "1 1/2 1 1/2 1/4 1/160", 5},
        // signs a reader knows by a word: kept apart from the letters beside them
        {"₹100 ₹ 5 €5 5€ £3", "Rs. 100 Rs. 5 EUR 5 5 EUR GBP 3", 5},
        {"90° (180°) 25℃ 2π π/2", "90 deg (180 deg) 25 deg C 2 pi pi/2", 5},
        {"· a·b ⋅", "* a*b *", 3},
        {"a\uFFFDb", "a?b", 1},
        {"ﬁne ﬂow ™", "fine flow TM", 3},
        {"café naïve Ångström", "cafe naive Angstrom", 4},
        {"Æsop œuvre straße Łódź", "AEsop oeuvre strasse Lodz", 6},
        // a dotted circle that no sign needs: it is no letter
        {"\u25CC\u0D3E", "ാ", 1},
        // the font writes it: nothing changes (the older spelling of a
        // chillu reads back as the chillu, folding or not)
        {"കേരളം Kerala, 2026!", "കേരളം Kerala, 2026!", 0},
        {"ന്\u200D ര്\u200Dക്കെ ക്\u200Cക ക്\u200D", "ൻ ർക്കെ ക്\u200Cക ക്\u200D", 0},
        {"ക◌െ ◌്ര ല്ാാു കെ◌െ", "ക◌െ ◌്ര ല്ാാു കെ◌െ", 0},
    };
    for (const Folded& c : cases) {
        SCOPED_TRACE(c.text);
        Encoded e;
        try {
            e = folding(c.text);
        } catch (const Refused& r) {
            ADD_FAILURE() << r.what();
            continue;
        }
        EXPECT_EQ(decode(e.tlu, table()).text, c.reads);
        EXPECT_EQ(e.folded, c.count);
    }
}

// What has no plain form is still refused, with where it stands in the text
// as given (before folding).
TEST(Fold, StillRefusesWhatHasNoPlainForm) {
    const Refusal cases[] = {
        {"“ok” 中", 1, 6, "U+4E2D"},
        {"…\n😀", 2, 1, "U+1F600"},
        {"α", 1, 1, "U+03B1"},
        {"↶", 1, 1, "U+21B6"},
        {"ഌ", 1, 1, "U+0D0C"},
        // Malayalam numbers that add up (൨൰ is 20): no digits for them
        {"൰", 1, 1, "U+0D70"},
        {"൨൱", 1, 2, "U+0D71"},
        {"൹", 1, 1, "U+0D79"},
        // text that would read back otherwise is refused, folding or not
        {"\u0D46ക്ക", 1, 1, "SIGN E on its own here"},
        {"\u0D46കി", 1, 1, "SIGN E on its own here"},
        {"ക◌ാ", 1, 2, "would read back otherwise"},
        {"a\xFF", 1, 2, "not valid UTF-8"},
        {"\u0301", 1, 1, "U+0301"},
    };
    expect_refusals(cases, [](const char* text) { folding(text); });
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
        // signs that would read back as part of a letter
        {"\u0D46ക", "?k", "1:1"},
        {"അാ", "[?", "1:2"},
        {"\u25CC\u0D3E", "?l", "1:1"},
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
        for (const Problem& r : e.replaced)
            where += (where.empty() ? "" : " ") + std::to_string(r.line) + ":" +
                     std::to_string(r.column);
        EXPECT_EQ(where, c.where);
    }
}

} // namespace
} // namespace tolu::text
