// Measured on Malayalam written by others, one line of text a line: the file
// TOLU_REAL_TEXT names (scripts/malayalam-text.sh gathers translated
// interface lines from Debian packages); without it the test is skipped.
// Strict encode must read back exactly every line it takes, and take nearly
// every line made only of characters the font has; --fold must take nearly
// every line.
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

TEST(RealText, TranslatedLinesEncodeAndReadBack) {
    const char* path = std::getenv("TOLU_REAL_TEXT");
    if (!path || !*path) GTEST_SKIP() << "TOLU_REAL_TEXT names no file (scripts/malayalam-text.sh)";
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    int lines = 0, font_lines = 0, strict = 0, strict_font = 0, folded = 0, folded_lines = 0;
    std::map<std::string, Tally> refused, fold_refused;
    for (std::string line; std::getline(in, line);) {
        ++lines;
        bool font = in_the_font(line);
        font_lines += font;
        try {
            Encoded e = encode(line, table());
            ASSERT_EQ(decode(e.tlu, table()).text, nfc(line)) << "taken, but reads back otherwise";
            ++strict;
            strict_font += font;
        } catch (const Refused& r) {
            refused[r.message.substr(0, 70)].add(line);
        }
        Options fold;
        fold.fold = true;
        try {
            Encoded e = encode(line, table(), fold);
            ++folded;
            folded_lines += e.folded > 0;
        } catch (const Refused& r) {
            fold_refused[r.message.substr(0, 70)].add(line);
        }
    }
    ASSERT_GT(lines, 0);
    std::cout << path << ": " << lines << " lines\n"
              << "  strict: " << strict << " taken and read back exactly (" << share(strict, lines)
              << "%); of the " << font_lines << " lines with only characters the font has, "
              << strict_font << " (" << share(strict_font, font_lines) << "%)\n"
              << "  --fold: " << folded << " taken (" << share(folded, lines) << "%), "
              << folded_lines << " of them with characters folded\n";
    for (const auto* table : {&refused, &fold_refused}) {
        std::cout << (table == &refused ? "  refused strictly:\n" : "  refused with --fold:\n");
        for (const auto& [what, t] : *table) {
            std::cout << "    " << t.count << " x " << what << ":";
            for (const std::string& l : t.examples) std::cout << " [" << l << "]";
            std::cout << "\n";
        }
    }
    RecordProperty("lines", lines);
    RecordProperty("strict", strict);
    RecordProperty("folded", folded);
    EXPECT_GE(share(strict_font, font_lines), 99.5);
    EXPECT_GE(share(folded, lines), 99.9);
}

} // namespace
} // namespace tolu::text
