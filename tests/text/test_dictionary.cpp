// Measured on a word list nobody here wrote: Debian's Malayalam hunspell
// dictionary. Every word should be accepted by encode and read back exactly.
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>

namespace tolu::text {
namespace {

using test::table;

// The words that failed for one reason: how many there were, and the first three as samples.
struct Failures {
    int count = 0;
    std::vector<std::string> examples;
};

TEST(Dictionary, HunspellMalayalamWordsEncodeAndRoundTrip) {
    // Without the dictionary the test is skipped, not failed, so a machine lacking the package
    // still gets through the suite.
    if (!std::filesystem::exists(TOLU_DICTIONARY))
        GTEST_SKIP() << TOLU_DICTIONARY << " is missing (Debian package hunspell-ml)";
    std::ifstream in(TOLU_DICTIONARY);
    std::string line;
    std::getline(in, line); // the word count
    int words = 0, accepted = 0, exact = 0;
    std::map<std::string, Failures> failures;
    // The map entry for a new reason is made on first use, with a count of 0.
    auto fail = [&failures](const std::string& what, const std::string& word) {
        Failures& f = failures[what];
        ++f.count;
        if (f.examples.size() < 3) f.examples.push_back(word);
    };
    while (std::getline(in, line)) {
        // What follows a slash is cut off: "abc/12" gives "abc". With no slash, find gives npos
        // and the whole line stays.
        std::string word = line.substr(0, line.find('/'));
        while (!word.empty() && (word.back() == '\r' || word.back() == ' ')) word.pop_back();
        if (word.empty()) continue;
        ++words;
        Encoded e;
        try {
            e = encode(word, table());
        } catch (const Refused& r) {
            // Keyed by message, so words refused with the same message are counted together.
            fail("refused: " + r.message, word);
            continue;
        }
        ++accepted;
        // Compared with the NFC form because encode normalises first; a word stored decomposed
        // would otherwise count as changed.
        if (decode(e.tlu, table()).text == nfc(word))
            ++exact;
        else
            fail("reads back differently", word);
    }
    // Stops here on an empty list, before the divisions by words.
    ASSERT_GT(words, 0);
    double accepted_share = 100.0 * accepted / words;
    double exact_share = 100.0 * exact / words;
    std::cout << "hunspell-ml: " << words << " words, " << accepted << " accepted ("
              << accepted_share << "%), " << exact << " read back exactly (" << exact_share
              << "%)\n";
    for (const auto& [what, f] : failures) {
        std::cout << "  " << f.count << " x " << what << ":";
        for (const std::string& w : f.examples) std::cout << " " << w;
        std::cout << "\n";
    }
    RecordProperty("words", words);
    RecordProperty("accepted", accepted);
    RecordProperty("exact", exact);
    // Both shares are of all words, so a refused word lowers both: of 1000 words, at most 5 may
    // fail.
    EXPECT_GE(accepted_share, 99.5);
    EXPECT_GE(exact_share, 99.5);
}

} // namespace
} // namespace tolu::text
