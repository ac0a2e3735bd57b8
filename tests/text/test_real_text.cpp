// SPDX-License-Identifier: GPL-3.0-or-later
// Measured on Malayalam written by others, one line of text a line: the file
// TOLU_REAL_TEXT names (scripts/malayalam-text.sh gathers translated
// interface lines from Debian packages); without it the test is skipped.
// Strict encode must read back exactly every line it takes, and take nearly
// every line made only of characters the font has; --fold must take nearly
// every line, and change no Malayalam letter of any but as its table says.
#include "support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>

namespace tolu::text {
namespace {

using test::table;

struct Tally {
    int count = 0;
    std::vector<std::string> examples;
    void add(const std::string& line) {
        ++count;
        if (examples.size() < 2) examples.push_back(line);
    }
};

// Whether the font has every character of the line: a glyph, a spelling, a
// vowel sign (the dotted circle, which stands for no consonant, too).
bool in_the_font(const std::string& line) {
    for (char32_t c : nfc(from_utf8(line)))
        if (!((c >= 32 && c <= 126) || c == U'\t' || c == U'\u25CC' || table().letter.contains(c) ||
              table().spelled.contains(c) || table().sign.contains(c)))
            return false;
    return true;
}

double share(int part, int whole) {
    return whole == 0 ? 100.0 : 100.0 * part / whole;
}

// Refused for characters that are no Malayalam letters alone (punctuation,
// symbols, spaces of other kinds).
bool only_punctuation(const Refused& r) {
    if (r.count > r.problems.size()) return false;
    for (const Problem& p : r.problems) {
        if (p.kind != ProblemKind::unwritable || p.message.rfind("U+", 0) != 0) return false;
        unsigned long c = std::stoul(p.message.substr(2), nullptr, 16);
        if (c >= 0x0D00 && c <= 0x0D7F) return false;
    }
    return true;
}

// What the measurements of one set of lines came to.
struct Measured {
    int lines = 0, font_lines = 0, strict = 0, strict_font = 0, folded = 0, folded_lines = 0;
    int punctuation = 0; // refused strictly for punctuation alone
    std::map<std::string, Tally> refused, fold_refused;
    Tally letters_changed; // lines whose letters folding changed (as its table says)
    Tally punctuation_changed, not_as_the_table;

    void line(const std::string& line) {
        ++lines;
        bool font = in_the_font(line);
        font_lines += font;
        bool punctuation_only = false;
        try {
            Encoded e = encode(line, table());
            EXPECT_EQ(decode(e.tlu, table()).text, test::newer_chillus(nfc(line)))
                << "taken, but reads back otherwise: " << line;
            ++strict;
            strict_font += font;
        } catch (const Refused& r) {
            refused[r.message.substr(0, 70)].add(line);
            punctuation_only = only_punctuation(r);
            punctuation += punctuation_only;
        }
        Options fold;
        fold.fold = true;
        try {
            Encoded e = encode(line, table(), fold);
            ++folded;
            folded_lines += e.folded > 0;
            std::u32string was = nfc(from_utf8(line)), now = from_utf8(decode(e.tlu, table()).text);
            std::u32string letters = test::letters(now);
            if (letters != test::letters(test::newer_chillus(was))) {
                letters_changed.add(line);
                if (punctuation_only) punctuation_changed.add(line);
            }
            if (letters != test::as_folding_reads(was)) not_as_the_table.add(line);
        } catch (const Refused& r) {
            fold_refused[r.message.substr(0, 70)].add(line);
        }
    }

    void report(const std::string& name) const {
        std::cout << name << ": " << lines << " lines\n"
                  << "  strict: " << strict << " taken and read back exactly ("
                  << share(strict, lines) << "%); of the " << font_lines
                  << " lines with only characters the font has, " << strict_font << " ("
                  << share(strict_font, font_lines) << "%)\n"
                  << "  --fold: " << folded << " taken (" << share(folded, lines) << "%), "
                  << folded_lines << " of them with characters folded; " << letters_changed.count
                  << " with Malayalam letters written otherwise, all as its table says ("
                  << not_as_the_table.count << " not); of the " << punctuation
                  << " lines refused strictly for punctuation alone, " << punctuation_changed.count
                  << " with letters changed\n";
        auto examples = [](const Tally& t) {
            for (const std::string& l : t.examples) std::cout << " [" << l << "]";
            std::cout << "\n";
        };
        std::cout << "  letters written otherwise:";
        examples(letters_changed);
        for (const auto* table : {&refused, &fold_refused}) {
            std::cout << (table == &refused ? "  refused strictly:\n" : "  refused with --fold:\n");
            for (const auto& [what, t] : *table) {
                std::cout << "    " << t.count << " x " << what << ":";
                examples(t);
            }
        }
    }

    void expect(double strict_share, double fold_share) const {
        EXPECT_GE(share(strict_font, font_lines), strict_share);
        EXPECT_GE(share(folded, lines), fold_share);
        EXPECT_EQ(punctuation_changed.count, 0) << punctuation_changed.examples[0];
        EXPECT_EQ(not_as_the_table.count, 0) << not_as_the_table.examples[0];
    }
};

TEST(RealText, TranslatedLinesEncodeAndReadBack) {
    const char* path = std::getenv("TOLU_REAL_TEXT");
    if (!path || !*path) GTEST_SKIP() << "TOLU_REAL_TEXT names no file (scripts/malayalam-text.sh)";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    Measured m;
    for (std::string line; std::getline(in, line);) m.line(line);
    ASSERT_GT(m.lines, 0);
    m.report(path);
    RecordProperty("lines", m.lines);
    RecordProperty("strict", m.strict);
    RecordProperty("folded", m.folded);
    m.expect(99.5, 99.95);
}

// Debian's Malayalam hunspell dictionary, a word a line.
TEST(RealText, DictionaryWordsEncodeAndReadBack) {
    if (!std::ifstream(TOLU_DICTIONARY))
        GTEST_SKIP() << TOLU_DICTIONARY << " is missing (Debian package hunspell-ml)";
    std::ifstream in(TOLU_DICTIONARY);
    std::string line;
    std::getline(in, line); // the word count
    Measured m;
    while (std::getline(in, line)) {
        std::string word = line.substr(0, line.find('/'));
        while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
        if (!word.empty()) m.line(word);
    }
    ASSERT_GT(m.lines, 0);
    m.report("hunspell-ml");
    RecordProperty("words", m.lines);
    RecordProperty("strict", m.strict);
    RecordProperty("folded", m.folded);
    EXPECT_GE(share(m.strict, m.lines), 99.99);
    m.expect(99.99, 99.95);
}

} // namespace
} // namespace tolu::text
