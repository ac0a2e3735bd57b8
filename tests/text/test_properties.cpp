// SPDX-License-Identifier: GPL-3.0-or-later
// The two directions are inverses: on random documents in the form typing
// gives, and on random text that encode accepts (fixed seeds). Any document
// at all, well-formed Malayalam or not, decodes to text that encode takes
// back to a document that shows the same page.
#include "support.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace tolu::text {
namespace {

using test::table;

class Random {
  public:
    explicit Random(unsigned seed) : rng_(seed) {}
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T> const T& pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(below(static_cast<int>(v.size())))];
    }

  private:
    std::mt19937 rng_;
};

// The key codes of the font, sorted by what they draw.
struct Keys {
    std::vector<char> consonants, letters, english, shared;
    std::vector<std::vector<char>> spelled;
    std::vector<std::pair<std::vector<char>, std::vector<char>>> signs; // pre, post
    std::set<char> chillus; // consonants with a chillu glyph
    char virama = 0, ra_sign = 0, ra = 0, zwj = 0, zwnj = 0;

    explicit Keys(const Table& t) {
        auto key = [&t](int g) {
            return static_cast<char>(t.glyph_key[static_cast<std::size_t>(g)]);
        };
        auto keys = [&](const std::vector<int>& glyphs) {
            std::vector<char> out;
            for (int g : glyphs) out.push_back(key(g));
            return out;
        };
        for (int code = tolu::FIRSTCODE; code <= tolu::LASTCODE; ++code) {
            (t.shared(code) ? shared : english).push_back(static_cast<char>(code));
        }
        for (const auto& [c, g] : t.letter) {
            if (t.consonant(g)) {
                consonants.push_back(key(g));
                if (test::chillu(c)) chillus.insert(key(g));
                if (c == t.ra) ra = key(g);
            } else if (g == t.virama) {
                virama = key(g);
            } else if (!t.sign.contains(c)) {
                letters.push_back(key(g)); // vowels, chillus, anusvara, visarga, ZWJ, ZWNJ
                if (c == U'\u200D') zwj = key(g);
                if (c == U'\u200C') zwnj = key(g);
            }
        }
        for (const auto& [c, glyphs] : t.spelled) spelled.push_back(keys(glyphs));
        for (const auto& [c, a] : t.sign) signs.emplace_back(keys(a.pre), keys(a.post));
        ra_sign = key(t.ra_sign);
    }
};

enum class Script { Malayalam, English, Either };

// Builds a document unit by unit, with markers only where the script changes.
class Document {
  public:
    void add(const std::vector<char>& keys, Script script) {
        if (script != Script::Either && (script == Script::Malayalam) != malayalam_) {
            bytes_ += static_cast<char>(MARKER);
            malayalam_ = !malayalam_;
        }
        bytes_.append(keys.begin(), keys.end());
    }
    const std::string& bytes() const { return bytes_; }

  private:
    std::string bytes_;
    bool malayalam_ = true;
};

// A syllable as it is typed: a cluster with visible viramas, the pre-base
// sign and the ra sign before its last consonant, post-base signs.
std::vector<char> syllable(Random& r, const Keys& k) {
    std::vector<char> cluster{r.pick(k.consonants)};
    for (int n = r.below(3); n > 0; --n) {
        cluster.push_back(k.virama);
        cluster.push_back(r.pick(k.consonants));
    }
    bool ra = r.chance(20);
    // a cluster that ends in virama ra is written with the ra sign
    if (!ra && cluster.size() > 1 && cluster.back() == k.ra) cluster.back() = k.consonants[0];
    // the dead consonants with their viramas, then the signs that stand
    // before the last consonant, the one they belong to
    std::vector<char> out(cluster.begin(), cluster.end() - 1);
    std::pair<std::vector<char>, std::vector<char>> sign;
    if (r.chance(70)) sign = r.pick(k.signs);
    out.insert(out.end(), sign.first.begin(), sign.first.end());
    if (ra) out.push_back(k.ra_sign);
    out.push_back(cluster.back());
    out.insert(out.end(), sign.second.begin(), sign.second.end());
    if (r.chance(10)) {
        // a virama after the syllable, then something that is no consonant
        // (a consonant alone, virama and ZWJ are the chillu, its own key)
        bool chillu = out.size() == 1 && k.chillus.contains(out[0]);
        out.push_back(k.virama);
        out.push_back(r.chance(50) && !chillu ? k.zwj : k.zwnj);
    }
    return out;
}

std::string canonical_document(Random& r, const Keys& k) {
    Document d;
    for (int n = 1 + r.below(25); n > 0; --n) {
        switch (r.below(8)) {
        case 0:
        case 1:
        case 2:
            d.add(syllable(r, k), Script::Malayalam);
            break;
        case 3:
            d.add({r.pick(k.letters)}, Script::Malayalam);
            break;
        case 4:
            d.add(r.pick(k.spelled), Script::Malayalam);
            break;
        case 5:
            d.add({r.pick(k.english)}, Script::English);
            break;
        case 6:
            d.add({r.pick(k.shared)}, Script::Either);
            break;
        default:
            d.add({r.pick(std::vector<char>{' ', '\t', '\r'})}, Script::Either);
            break;
        }
    }
    return d.bytes();
}

TEST(Properties, CanonicalDocumentsSurviveDecodeAndEncode) {
    Keys k(table());
    Random r(20240501);
    for (int i = 0; i < 3000; ++i) {
        std::string doc = canonical_document(r, k);
        Decoded d = decode(doc, table());
        ASSERT_TRUE(d.bad.empty());
        Encoded e;
        try {
            e = encode(d.text, table());
        } catch (const Refused& refused) {
            FAIL() << "refused " << d.text << ": " << refused.what();
        }
        ASSERT_EQ(e.tlu, doc) << d.text;
    }
}

// Any bytes a document holds: key codes, spaces, tabs, line breaks and markers.
std::string random_document(Random& r) {
    std::string doc;
    for (int n = r.below(40); n > 0; --n) {
        int kind = r.below(20);
        if (kind == 0)
            doc += static_cast<char>(MARKER);
        else if (kind == 1)
            doc += static_cast<char>(r.pick(std::vector<int>{TAB, LINEBREAK, SPACE}));
        else
            doc +=
                static_cast<char>(tolu::FIRSTCODE + r.below(tolu::LASTCODE - tolu::FIRSTCODE + 1));
    }
    return doc;
}

// A person typing: English words in whichever script is in force (English
// typed in Malayalam draws a glyph for each key), Malayalam typed by its keys,
// typos (a key too many, one left out, a neighbour), stray F5s, spaces and
// line breaks.
std::string typed_document(Random& r) {
    static const std::vector<std::string> words = {
        "hello", "the",   "user", "error",  "letter", "there",  "every", "printer", "kerala",
        "over",  "write", "page", "open",   "save",   "ahulxA", "DkrxA", "[aa",     "^SI",
        "po|KA", "klH",   "seDt", "D^WaA",  "[vU",    "`Fe>dR", "ke<k",  "2026",    "x,",
        "F5:",   "(ok)",  "a-b",  "qwerty", "zxcv",   "wer",    "fer",   "Oops!",   "^",
    };
    std::string doc;
    for (int n = 1 + r.below(30); n > 0; --n) {
        std::string w = r.pick(words);
        if (r.chance(30) && !w.empty()) { // a typo
            std::size_t at = static_cast<std::size_t>(r.below(static_cast<int>(w.size())));
            char key = static_cast<char>('a' + r.below(26));
            switch (r.below(3)) {
            case 0:
                w.insert(at, 1, key);
                break;
            case 1:
                w.erase(at, 1);
                break;
            default:
                w[at] = key;
                break;
            }
        }
        if (r.chance(15)) doc += static_cast<char>(MARKER);
        doc += w;
        doc += r.chance(10) ? static_cast<char>(LINEBREAK) : r.chance(5) ? '\t' : ' ';
    }
    return doc;
}

TEST(Properties, AnyDocumentSurvivesDecodeAndEncodeAsTheSamePage) {
    struct Kind {
        const char* name;
        std::string (*make)(Random&);
        int documents;
    };
    const Kind kinds[] = {
        {"random bytes", random_document, 20000},
        {"typed like a person", typed_document, 5000},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Random r(2025);
        for (int i = 0; i < kind.documents; ++i) {
            std::string doc = kind.make(r);
            Decoded d = decode(doc, table());
            ASSERT_TRUE(d.bad.empty());
            Encoded e;
            try {
                e = encode(d.text, table());
            } catch (const Refused& refused) {
                FAIL() << "refused what decode wrote for " << testing::PrintToString(doc) << ", "
                       << d.text << ": " << refused.what();
            }
            // the same page, but for chillus typed with the ZWJ key, which
            // come back with the chillu's own
            ASSERT_EQ(page(e.tlu, table()), test::with_chillus(page(doc, table())))
                << testing::PrintToString(doc) << " decodes to " << d.text;
            // and that text is the one the page reads as
            ASSERT_EQ(decode(e.tlu, table()).text, d.text);
        }
    }
}

// Random text from pieces of Malayalam (including misplaced signs and
// characters the font has not), English and white space.
std::vector<std::string> each(std::u32string_view chars) {
    std::vector<std::string> out;
    for (char32_t c : chars) out.push_back(to_utf8(std::u32string(1, c)));
    return out;
}

std::string random_text(Random& r) {
    static const std::vector<std::string> consonants = each(U"കഖഗങചജഞടഡണതദനപബമയരറലളഴവശഷസഹ");
    static std::vector<std::string> signs = [] {
        std::vector<std::string> v = each(U"ാിീുൂൃെേൈൊോൌൗ");
        v.insert(v.end(), {"\u0D46\u0D3E", "\u0D47\u0D3E", "\u0D46\u0D57"}); // not NFC
        return v;
    }();
    static std::vector<std::string> others = [] {
        std::vector<std::string> v = each(U"അആഇഈഉഊഋഎഏഐഒഓഔംഃൺൻർൽൾ\u200D\u200C്ഌ൧aZ<~7.  \t\n\r◌");
        v.push_back("◌്ര"); // the ra sign alone
        v.push_back("\r\n");
        return v;
    }();
    std::string out;
    for (int n = 1 + r.below(15); n > 0; --n) {
        int kind = r.below(10);
        if (kind < 5) {
            out += r.pick(consonants);
            while (r.chance(30)) out += "്" + r.pick(consonants);
            if (r.chance(60)) out += r.pick(signs);
            if (r.chance(10)) out += "്";
        } else if (kind < 6) {
            out += r.pick(signs);
        } else {
            out += r.pick(others);
        }
    }
    return out;
}

std::string without_cr_lf(std::string s) {
    for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
}

TEST(Properties, AcceptedTextSurvivesEncodeAndDecode) {
    Random r(77);
    int accepted = 0;
    const int TEXTS = 5000;
    for (int i = 0; i < TEXTS; ++i) {
        std::string text = random_text(r);
        Encoded e;
        try {
            e = encode(text, table());
        } catch (const Refused& refused) {
            EXPECT_GE(refused.line, 1);
            EXPECT_GE(refused.column, 1);
            continue;
        }
        ++accepted;
        ASSERT_EQ(decode(e.tlu, table()).text, test::newer_chillus(nfc(without_cr_lf(text))))
            << text;
    }
    // the property is not checked on nothing
    EXPECT_GT(accepted, TEXTS / 5);
}

// Folding changes nothing the font writes: text that encode takes as it is
// folds to the same document, with nothing counted (so a copy pastes back
// as it was).
TEST(Properties, FoldingLeavesAcceptedTextAlone) {
    Random r(31);
    Options fold;
    fold.fold = true;
    for (int i = 0; i < 5000; ++i) {
        std::string text = random_text(r);
        Encoded strict;
        try {
            strict = encode(text, table());
        } catch (const Refused&) {
            continue;
        }
        Encoded folded = encode(text, table(), fold);
        ASSERT_EQ(folded.tlu, strict.tlu) << text;
        ASSERT_EQ(folded.folded, 0u) << text;
    }
}

TEST(Properties, ReplacedTextReadsBackWithQuestionMarks) {
    Random r(5);
    for (int i = 0; i < 2000; ++i) {
        std::string text = random_text(r);
        Encoded e;
        try {
            e = encode(text, table(), true);
        } catch (const Refused& refused) {
            FAIL() << text << ": " << refused.what();
        }
        std::u32string back = from_utf8(decode(e.tlu, table()).text);
        std::size_t marks = 0;
        for (char32_t c : back) marks += c == U'?';
        ASSERT_EQ(marks, e.replaced_count) << text;
        if (e.replaced.empty()) {
            ASSERT_EQ(to_utf8(back), test::newer_chillus(nfc(without_cr_lf(text))));
        }
    }
}

// Real-looking lines: words of everyday Malayalam, each perhaps in one of the
// older spellings that --fold writes as the word (the typewriter ai, the
// older chillus, ൿ and the dot reph, a vowel and a sign for one letter,
// signs typed before their consonant), between English, digits, spaces and
// the punctuation that has a plain form. Folding takes every line and
// changes no Malayalam letter, but as the table says; the count is what it
// changed.
struct Line {
    std::string text;    // as written
    std::u32string word; // the Malayalam letters it stands for
    std::size_t count = 0;
    int older = 0; // words in an older spelling
};

bool consonant(char32_t c) {
    return c >= 0x0D15 && c <= 0x0D39;
}

// A word in one of the older spellings that stands for it (how many
// characters --fold changes to write it), or as it is.
std::u32string older(Random& r, const std::u32string& w, std::size_t& count) {
    std::u32string out;
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t c = w[i], next = i + 1 < w.size() ? w[i + 1] : 0;
        bool after_consonant = !out.empty() && consonant(out.back());
        bool after_virama = i > 0 && w[i - 1] == U'\u0D4D';
        static const std::u32string pairs = U"ആഅാഈഇൗഊഉൗഓഒാഔഒൗ";
        std::size_t pair = pairs.find(c);
        if (!after_virama && r.chance(50)) {
            bool done = true;
            switch (c) {
            case U'ൺ':
                out += U"ണ്\u200D";
                break;
            case U'ൻ':
                out += U"ന്\u200D";
                break;
            case U'ർ':
                out += r.chance(20) && consonant(next) ? U"ൎ" : U"ര്\u200D";
                break;
            case U'ൽ':
                out += U"ല്\u200D";
                break;
            case U'ൾ':
                out += U"ള്\u200D";
                break;
            default:
                done = false;
            }
            if (done) {
                count += out.back() == U'ൎ';
                continue;
            }
        }
        if (c == U'ക' && next == U'്' && i + 2 < w.size() && w[i + 2] == U'\u200D' && r.chance(50)) {
            out += U"ൿ";
            i += 2;
            ++count;
        } else if (pair != std::u32string::npos && pair % 3 == 0 && r.chance(50)) {
            out += pairs.substr(pair + 1, 2);
            count += 2;
        } else if (c == U'ഐ' && !after_consonant && r.chance(50)) {
            out += U"െഎ";
            count += 2;
        } else if (consonant(c) && !after_consonant &&
                   std::u32string(U"െേൈൊോൌ").find(next) != std::u32string::npos && r.chance(40)) {
            // the sign before its consonant, as it is seen
            static const std::u32string signs = U"െേൈൊോൌ";
            static const char32_t* before[] = {U"െ", U"േ", U"ൈ", U"െ", U"േ", U"െ"};
            static const char32_t* after[] = {U"", U"", U"", U"ാ", U"ാ", U"ൗ"};
            std::size_t s = signs.find(next);
            std::u32string pre = next == U'ൈ' && r.chance(50) ? U"െെ" : before[s];
            out += pre + c + after[s];
            count += pre.size() + (after[s][0] ? 1 : 0);
            ++i;
        } else if (c == U'ൈ' && after_consonant && r.chance(50)) {
            out += U"െെ";
            count += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Line real_line(Random& r) {
    static const std::vector<std::u32string> words = {
        U"കൈമാറാൻ",   U"സൈറ്റ്",      U"പ്രൊഫൈൽ",   U"ഡിസ്പ്ലൈ",     U"മൈക്ക്",        U"ശൈലി",
        U"അവർക്ക്",     U"അവൻ",       U"കാൽ",      U"അവൾ",        U"കൺ",          U"പകർപ്പവകാശം",
        U"ഫയലുകൾ",     U"തിരികെ",    U"കേരളം",    U"ഓരോ",        U"ഈ",           U"ഊണ്",
        U"ഔഷധം",      U"ഐക്യം",      U"കൊണ്ട്",     U"പോകുക",       U"കൗതുകം",       U"അവന്റെ",
        U"സെപ്പറേറ്റർ", U"ടെക്സ്റ്റ്",    U"മലയാളം",   U"ക്രമീകരണങ്ങൾ", U"പ്രവർത്തിക്കുന്ന", U"കാർത്തിക",
        U"ദുഃഖം",      U"വാക്\u200D", U"ശ്രീ",      U"സ്ത്രീ",       U"പ്രേമം",       U"ചെയ്യുക",
        U"തെരയുക",     U"എഴുതാൻ",     U"കഴിഞ്ഞില്ല", U"ജാലകം",      U"വിലാസം",      U"ലഭ്യമല്ല",
        U"ഉപയോക്താവ്",  U"രേഖ",       U"ചേർക്കുക",   U"ഇന്ന്",        U"നൽകും",        U"വൈകുന്നേരം",
        U"പൊതു",       U"ഭാഷ",       U"കോൺ",      U"ആയിരം",
    };
    struct Mark {
        const char* text;
        const char* plain; // decode of what --fold writes for it
        std::size_t count;
    };
    static const Mark marks[] = {
        {" ", " ", 0},
        {", ", ", ", 0},
        {". ", ". ", 0},
        {" “", " \"", 1},
        {"” ", "\" ", 1},
        {" ‘", " '", 1},
        {"’ ", "' ", 1},
        {" — ", " - ", 1},
        {" – ", " - ", 1},
        {"… ", "... ", 1},
        {" • ", " * ", 1},
        {" · ", " * ", 1},
        {"\u00A0", " ", 1},
        {"\u200B", "", 1},
        {" 2026 ", " 2026 ", 0},
        {" ൧൯൪൭ ", " 1947 ", 4},
        {" ½ ", " 1/2 ", 1},
        {" m² ", " m^2 ", 1},
        {" ₹100 ", " Rs. 100 ", 1},
        {" €5 ", " EUR 5 ", 1},
        {" (C) ", " (C) ", 0},
        {" ©", " (C)", 1},
        {" Kerala ", " Kerala ", 0},
        {"\n", "\n", 0},
        {"\t", "\t", 0},
    };
    Line line;
    for (int n = 1 + r.below(8); n > 0; --n) {
        std::u32string w = r.pick(words);
        std::size_t count = 0;
        std::u32string written = older(r, w, count);
        line.older += written != w;
        line.text += to_utf8(written);
        line.word += test::letters(test::newer_chillus(w));
        line.count += count;
        const Mark& m = marks[r.below(static_cast<int>(std::size(marks)))];
        line.text += m.text;
        line.count += m.count;
    }
    return line;
}

TEST(Properties, FoldingChangesNoLetterButByItsTable) {
    Random r(1729);
    Options fold;
    fold.fold = true;
    int older = 0;
    for (int i = 0; i < 5000; ++i) {
        Line line = real_line(r);
        Encoded e;
        try {
            e = encode(line.text, table(), fold);
        } catch (const Refused& refused) {
            FAIL() << line.text << ": " << refused.what();
        }
        std::u32string back = from_utf8(decode(e.tlu, table()).text);
        ASSERT_EQ(to_utf8(test::letters(back)), to_utf8(line.word)) << line.text;
        ASSERT_EQ(e.folded, line.count) << line.text;
        older += line.older;
    }
    // the table is not checked on nothing
    EXPECT_GT(older, 5000);
}

} // namespace
} // namespace tolu::text
