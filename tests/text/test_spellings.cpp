// SPDX-License-Identifier: GPL-3.0-or-later
// Spellings of real Malayalam text that other programs show as one letter:
// for each, what strict encode does with it, what --fold does, and the page
// the document draws (its glyphs by name). Keys as in test_convert.cpp: in
// Malayalam 'd' is the e sign, 'f' the chillu of na, 'F' na, 'e' the
// virama, '>' ZWJ, '<' ZWNJ, '^' the ra sign.
#include "support.h"

#include <gtest/gtest.h>

namespace tolu::text {
namespace {

using test::glyph_names;
using test::table;

struct Spelling {
    const char* what;
    const char* text;
    const char* strict; // the document strict encode writes; nullptr: refused,
    const char* says;   // ... saying this
    const char* folded; // the document --fold writes; nullptr: refused too
    std::size_t count;  // characters --fold says it wrote in a plain form
    const char* reads;  // what the document decodes to
    const char* page;   // the glyphs it draws
};

void check(const Spelling& c) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.text);
    try {
        Encoded e = encode(c.text, table());
        if (c.strict)
            EXPECT_EQ(e.tlu, c.strict);
        else
            ADD_FAILURE() << "taken strictly as " << e.tlu;
    } catch (const Refused& r) {
        if (c.strict) ADD_FAILURE() << "refused strictly: " << r.what();
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
    Options fold;
    fold.fold = true;
    try {
        Encoded e = encode(c.text, table(), fold);
        if (!c.folded) return ADD_FAILURE() << "folded as " << e.tlu;
        EXPECT_EQ(e.tlu, c.folded);
        EXPECT_EQ(e.folded, c.count);
        EXPECT_EQ(decode(e.tlu, table()).text, c.reads);
        EXPECT_EQ(glyph_names(e.tlu), c.page);
    } catch (const Refused& r) {
        if (c.folded) ADD_FAILURE() << "refused folding: " << r.what();
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
    }
}

// ൈ typed as two e signs, as on a typewriter: other programs show ൈ, and so
// does the page of what --fold writes. Strict encode refuses it, wherever it
// stands: the page of the two signs as typed would be another word.
TEST(Spellings, TheTypewriterAi) {
    const Spelling cases[] = {
        {"before a consonant", "മെെക്", nullptr, "twice is the typewriter spelling of U+0D48",
         "ddake", 2, "മൈക്", "sign-e sign-e ma ka virama"},
        {"in a word", "കെെമാറാൻ", nullptr, "typewriter spelling", "ddkalRlf", 2, "കൈമാറാൻ",
         "sign-e sign-e ka ma sign-aa rra sign-aa chillu-n"},
        {"before a chillu", "പ്രൊഫെെൽ", nullptr, "typewriter spelling", "d^WlddwH", 2, "പ്രൊഫൈൽ",
         "sign-e ra-sign pa sign-aa sign-e sign-e pha chillu-l"},
        {"at the end of a word", "ഡിസ്പ്ലെെ.", nullptr, "typewriter spelling", "yiseWeddh.", 2,
         "ഡിസ്പ്ലൈ.", "dda sign-i sa virama pa virama sign-e sign-e la period"},
        {"twice in a line", "സെെറ്റ് കെെ", nullptr, "typewriter spelling", "ddsReRe ddk", 4,
         "സൈറ്റ് കൈ", "sign-e sign-e sa rra virama rra virama space sign-e sign-e ka"},
        {"the ai itself", "മൈക്", "ddake", "", "ddake", 0, "മൈക്", "sign-e sign-e ma ka virama"},
        // what decode writes for an e sign alone after one: on a dotted circle
        {"an e sign on its own after one", "കെ◌െൽ", "dkdH", "", "dkdH", 0, "കെ◌െൽ",
         "sign-e ka sign-e chillu-l"},
    };
    for (const Spelling& c : cases) check(c);
}

// The older spelling of a chillu, consonant + virama + ZWJ, is the chillu:
// the document holds the chillu's key and decodes to the chillu, folding or
// not.
TEST(Spellings, TheOlderChilluSpelling) {
    const Spelling cases[] = {
        {"older", "സൈന്\u200D", "ddsf", "", "ddsf", 0, "സൈൻ", "sign-e sign-e sa chillu-n"},
        {"newer", "സൈൻ", "ddsf", "", "ddsf", 0, "സൈൻ", "sign-e sign-e sa chillu-n"},
        {"all five", "ണ്\u200D ന്\u200D ര്\u200D ല്\u200D ള്\u200D", "N f U H X", "", "N f U H X", 0,
         "ൺ ൻ ർ ൽ ൾ", "chillu-nn space chillu-n space chillu-r space chillu-l space chillu-ll"},
        {"before a consonant", "അവര്\u200Dക്ക്", "[vUkeke", "", "[vUkeke", 0, "അവർക്ക്",
         "vowel-a va chillu-r ka virama ka virama"},
        {"the old spelling of nte", "എന്\u200Dറെ", "`fdR", "", "`fdR", 0, "എൻറെ",
         "vowel-e chillu-n sign-e rra"},
        // a consonant that ends a conjunct keeps its virama and ZWJ
        {"ending a conjunct", "ക്ന്\u200D", "keFe>", "", "keFe>", 0, "ക്ന്\u200D",
         "ka virama na virama zwj"},
        {"ending one after a ZWNJ", "ക്\u200Cന്\u200D", "ke<Fe>", "", "ke<Fe>", 0, "ക്\u200Cന്\u200D",
         "ka virama zwnj na virama zwj"},
        // a consonant with no chillu of its own in the font
        {"no chillu glyph", "റ്\u200D വാക്\u200D", "Re> vlke>", "", "Re> vlke>", 0,
         "റ്\u200D വാക്\u200D", "rra virama zwj space va sign-aa ka virama zwj"},
        // chillus the font has no glyph for: their older spelling
        {"chillu k", "വാൿ", nullptr, "U+0D7F MALAYALAM LETTER CHILLU K cannot be written", "vlke>",
         1, "വാക്\u200D", "va sign-aa ka virama zwj"},
        {"chillus m, y, lll", "ൔ ൕ ൖ", nullptr, "U+0D54", "ae> ue> Ve>", 3,
         "മ്\u200D യ്\u200D ഴ്\u200D", "ma virama zwj space ya virama zwj space llla virama zwj"},
        {"the dot reph", "കാൎത്തിക", nullptr, "U+0D4E", "klUtetik", 1, "കാർത്തിക",
         "ka sign-aa chillu-r ta virama ta sign-i ka"},
    };
    for (const Spelling& c : cases) check(c);
}

// Signs typed in the order they are seen, as text from old fonts has them,
// and a vowel with a sign that make one letter: --fold writes the letter the
// page shows; strict encode refuses them (they would read back otherwise).
TEST(Spellings, SignsInTheOrderTheyAreSeen) {
    const Spelling cases[] = {
        {"a sign before its consonant", "െസപ്പറേറ്റർ", nullptr, "SIGN E on its own here",
         "dsWeWDRReRU", 1, "സെപ്പറേറ്റർ",
         "sign-e sa pa virama pa sign-ee rra rra virama rra chillu-r"},
        {"after a sign", "തിരിെക", nullptr, "on its own here", "tiridk", 1, "തിരികെ",
         "ta sign-i ra sign-i sign-e ka"},
        {"after a chillu: the old nte", "ന്\u200Dെറ", nullptr, "on its own here", "fdR", 1, "ൻറെ",
         "chillu-n sign-e rra"},
        {"in a conjunct, before its last consonant", "ക്െക", nullptr, "on its own here", "kedk", 1,
         "ക്കെ", "ka virama sign-e ka"},
        {"around its consonant", "േപാ െകാ െകൗ", nullptr, "on its own here", "DWl dkl dkL", 6,
         "പോ കൊ കൌ", "sign-ee pa sign-aa space sign-e ka sign-aa space sign-e ka sign-au"},
        {"ai", "ൈശലി", nullptr, "U+0D48 MALAYALAM VOWEL SIGN AI on its own", "ddShi", 1, "ശൈലി",
         "sign-e sign-e sha la sign-i"},
        {"ai as two e signs", "െെശ", nullptr, "on its own here", "ddS", 2, "ശൈ",
         "sign-e sign-e sha"},
        {"a vowel and its sign", "ഒാരോ", nullptr, "ambiguous: it reads back as U+0D13", "{lDrl", 2,
         "ഓരോ", "vowel-o sign-aa sign-ee ra sign-aa"},
        {"the others", "അാ ഇൗ ഉൗ ഒൗ െഎ", nullptr, "ambiguous", "[l ]L }L {L d`", 10, "ആ ഈ ഊ ഔ ഐ",
         "vowel-a sign-aa space vowel-i sign-au space vowel-u sign-au space vowel-o sign-au "
         "space sign-e vowel-e"},
        // where the consonant it belongs to is not plain: refused, folding too
        {"before a conjunct", "െക്ക", nullptr, "SIGN E on its own here", nullptr, 0, "", ""},
        {"before a consonant with a sign", "െകി", nullptr, "SIGN E on its own here", nullptr, 0, "",
         ""},
    };
    for (const Spelling& c : cases) check(c);
}

// Documents with a chillu typed as consonant, virama, ZWJ (the ZWJ key):
// decoded to the chillu, which encodes to the chillu's key; the same where
// the consonant ends a conjunct or has a sign, which are no chillu.
TEST(Spellings, ChillusTypedWithTheZwjKeyDecodeToTheChillu) {
    struct Case {
        const char* tlu;
        const char* text;
        const char* back; // encode of the text
    };
    const Case cases[] = {
        {"Fe>", "ൻ", "f"},
        {"[vFe>", "അവൻ", "[vf"},
        {"ne> re> he> xe>", "ൺ ർ ൽ ൾ", "N U H X"},
        {"Fe>>", "ൻ\u200D", "f>"},
        {"Fe>e", "ൻ്", "fe"},
        {"keFe>", "ക്ന്\u200D", "keFe>"},
        {"ke<Fe>", "ക്\u200Cന്\u200D", "ke<Fe>"},
        {"ker>", "ക്\u200Cര\u200D", "ker>"},
        {"kere>", "ക്\u200Cര്\u200D", "kere>"},
        {"dFe>", "നെ്\u200D", "dFe>"},
        {"^ke>", "ക്ര്\u200D", "^ke>"},
        {"ke>re>", "ക്\u200Dർ", "ke>U"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tlu);
        Decoded d = decode(c.tlu, table());
        EXPECT_EQ(d.text, c.text);
        EXPECT_EQ(encode(d.text, table()).tlu, c.back);
        EXPECT_EQ(page(c.back, table()), test::with_chillus(page(c.tlu, table())));
    }
}

} // namespace
} // namespace tolu::text
