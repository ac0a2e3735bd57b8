// SPDX-License-Identifier: GPL-3.0-or-later
// Long key sequences, checked after every key against a plain model of the
// buffer and a fresh layout of the page: random keys, a typist who writes
// words and paragraphs in both scripts, and the shortest sequences of the
// faults they found.
//
// TOLU_SEEDS=N runs N more seeds of each randomized test, TOLU_KEYS=N makes
// each run N keys long (for long runs on a workstation).
#include "check.h"

#include "buffer/buffer.h"
#include "editor/screen.h"
#include "files/filec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace tolu;
using tolu::test::Editor;
using tolu::test::Font;
using tolu::test::Session;

namespace {

int env(const char* name, int otherwise) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : otherwise;
}

const char* font_name(Font font) {
    return font == Font::real ? "real" : "fixture";
}

// ---- random keys -----------------------------------------------------------

struct Choice {
    const char* key;
    int weight;
};

const Choice choices[] = {
    {"a", 30},       {"k", 10},      {"W", 3},       {"M", 2},      {"7", 2},
    {"<Space>", 10}, {"<Tab>", 3},   {"<Enter>", 5}, {"<BS>", 8},   {"<F5>", 3},
    {"<Left>", 8},   {"<Right>", 8}, {"<Up>", 5},    {"<Down>", 5}, {"<C-a>", 1},
};

void prefill(std::mt19937& rng, int n, Session& s) {
    const char kinds[] = "abcdkWM 7 \t\r\x02";
    std::string text;
    for (int i = 0; i < n; ++i) text += kinds[rng() % (sizeof kinds - 1)];
    s.load(text);
}

struct Seed {
    unsigned seed;
    int fill; // bytes in the buffer before the keys
    Font font;
};

std::ostream& operator<<(std::ostream& os, const Seed& s) {
    return os << "seed " << s.seed << ", " << s.fill << " bytes, " << font_name(s.font) << " font";
}

class RandomKeys : public ::testing::TestWithParam<Seed> {};

void random_keys(const Seed& p, int keys) {
    Editor ed(p.font);
    Session s(ed);
    std::mt19937 rng(p.seed);
    prefill(rng, p.fill, s);
    int total = 0;
    for (const Choice& c : choices) total += c.weight;
    for (int step = 0; step < keys; ++step) {
        int r = static_cast<int>(rng() % static_cast<unsigned>(total));
        const Choice* c = choices;
        while (r >= c->weight) r -= (c++)->weight;
        std::string wrong = s.press(c->key);
        ASSERT_EQ(wrong, "") << p << ": " << s.keys();
    }
}

// ---- a typist --------------------------------------------------------------

// Writes like a person: words with spaces, now and then a tab or a comma,
// paragraphs ended by Enter (some long enough to wrap over many lines), both
// scripts, typing mistakes taken back, and trips up and down through the
// pages to change something there; sometimes a file command. Keeps going
// when the text is full: those keys are refused.
class Typist {
  public:
    Typist(Session& s, unsigned seed) : s_(s), rng_(seed) {}

    // One act: a word, a correction, a trip through the text. "" or what is wrong.
    std::string act() {
        int r = pick(1000);
        if (r < 700) return word();
        if (r < 760) return typo();
        if (r < 800) return keys("<BS>", 1 + pick(8));
        if (r < 900) return trip();
        if (r < 930) return keys(pick(2) ? "<Up>" : "<Down>", 1 + pick(40));
        if (r < 960) return keys(pick(2) ? "<Left>" : "<Right>", 1 + pick(20));
        if (r < 970) return s_.save();
        if (r < 975) return s_.saveas(pick(2) ? "letter" : "draft");
        if (r < 980) return s_.open(pick(2) ? "letter" : "draft");
        if (r < 988) return s_.help();
        if (r < 996) return s_.exit_declined();
        return pick(4) ? s_.press("<C-a>") : s_.close();
    }

  private:
    int pick(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }

    std::string keys(const char* key, int n) {
        for (int i = 0; i < n; ++i)
            if (std::string wrong = s_.press(key); !wrong.empty()) return wrong;
        return {};
    }

    std::string type(const std::string& letters) {
        for (char c : letters)
            if (std::string wrong = s_.press(c == ' ' ? "<Space>" : std::string(1, c));
                !wrong.empty())
                return wrong;
        return {};
    }

    // An English word as it is spelled, or a Malayalam one from the keys
    // that type its letters and signs.
    std::string spelling(bool english) {
        static const char* const words[] = {
            "the", "letter", "of",   "and",     "house",  "river", "Kerala", "rain",
            "we",  "will",   "come", "on",      "Monday", "to",    "school", "market",
            "a",   "good",   "I",    "TOLU",    "editor", "print", "page",   "2026",
            "tea", "with",   "Amma", "evening", "boat",   "is",    "very",   "quiet",
        };
        if (english) return words[pick(static_cast<int>(std::size(words)))];
        // consonants, vowel signs and a few independent vowels on the keyboard
        static const std::string consonants = "kKgGcCjJtTdDnNpPbBmyrlvsShxzqwfF";
        static const std::string signs = "aiIuUeEoO";
        std::string w;
        int syllables = 1 + pick(4);
        for (int i = 0; i < syllables; ++i) {
            w += consonants[static_cast<std::size_t>(pick(static_cast<int>(consonants.size())))];
            if (pick(3)) w += signs[static_cast<std::size_t>(pick(static_cast<int>(signs.size())))];
        }
        return w;
    }

    std::string word() {
        bool english = pick(100) < 45;
        if (english != (scr.lang == 0))
            if (std::string wrong = s_.press("<F5>"); !wrong.empty()) return wrong;
        if (std::string wrong = type(spelling(english)); !wrong.empty()) return wrong;
        int r = pick(100);
        if (r < 78) return s_.press("<Space>");
        if (r < 83) return type("  ");
        if (r < 86) return s_.press("<Tab>");
        if (r < 91) return type(pick(2) ? ", " : ". ");
        if (r < 98) return s_.press("<Enter>");
        return keys("<Enter>", 2);
    }

    std::string typo() {
        int n = 1 + pick(3);
        if (std::string wrong = type(std::string(static_cast<std::size_t>(n), 'q')); !wrong.empty())
            return wrong;
        return keys("<BS>", n);
    }

    // Up or down through the text, a change there, and back to the end.
    std::string trip() {
        if (std::string wrong = keys(pick(3) ? "<Up>" : "<Down>", 1 + pick(60)); !wrong.empty())
            return wrong;
        if (std::string wrong = keys("<Left>", pick(15)); !wrong.empty()) return wrong;
        int r = pick(4);
        std::string wrong = r == 0   ? keys("<BS>", 1 + pick(6))
                            : r == 1 ? s_.press("<Enter>")
                                     : word();
        if (!wrong.empty()) return wrong;
        while (bufc < bufsize) {
            int was = bufc;
            if (std::string w = s_.press("<Down>"); !w.empty()) return w;
            while (bufc == was && bufc < bufsize) { // the last line, short of its end
                int before = bufc;
                if (std::string w = s_.press("<Right>"); !w.empty()) return w;
                if (bufc == before) return {};
                was = bufc;
            }
        }
        return {};
    }

    Session& s_;
    std::mt19937 rng_;
};

class Typing : public ::testing::TestWithParam<Seed> {};

void typing(const Seed& p, int keys) {
    Editor ed(p.font);
    Session s(ed);
    Typist typist(s, p.seed);
    while (s.presses() < keys) {
        std::string wrong = typist.act();
        ASSERT_EQ(wrong, "") << p << ": " << s.keys();
    }
}

std::vector<Seed> seeds(std::vector<Seed> fixed, Font font, unsigned from) {
    int more = env("TOLU_SEEDS", 0);
    for (int i = 0; i < more; ++i)
        fixed.push_back({from + static_cast<unsigned>(i), (i % 5) * 2000, font});
    return fixed;
}

} // namespace

TEST_P(RandomKeys, BufferPageAndCursorStayConsistent) {
    random_keys(GetParam(), env("TOLU_KEYS", 1500));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomKeys,
                         ::testing::ValuesIn(seeds({{1, 0, Font::fixture},
                                                    {2, 0, Font::fixture},
                                                    {3, 300, Font::fixture},
                                                    {4, 2500, Font::fixture},
                                                    {5, 9900, Font::fixture},
                                                    {6, 9990, Font::fixture},
                                                    {7, 0, Font::real},
                                                    {8, 9000, Font::real}},
                                                   Font::fixture, 1000)));

TEST_P(Typing, WordsAndParagraphsInBothScriptsKeepThePageAFreshLayout) {
    typing(GetParam(), env("TOLU_KEYS", 12000));
}

// Twelve thousand keys fill the text: the typist goes on past 9999 bytes.
INSTANTIATE_TEST_SUITE_P(
    Seeds, Typing,
    ::testing::ValuesIn(seeds({{11, 0, Font::real}, {12, 0, Font::real}, {13, 0, Font::fixture}},
                              Font::real, 2000)));

// A whole document typed word by word in both scripts, first as one long
// paragraph and then in lines, until the text is full; then up through every
// page to the top, down to the middle, a change there, and down to the end.
TEST(Typing, AFullDocumentThenScrollingAndEditingInTheMiddle) {
    for (Font font : {Font::real, Font::fixture}) {
        SCOPED_TRACE(font_name(font));
        Editor ed(font);
        Session s(ed);
        auto press = [&](const std::string& key) {
            std::string wrong = s.press(key);
            ASSERT_EQ(wrong, "") << s.keys();
        };
        const std::string words[] = {"ahulxA", "kerala", "DWF", "letter", "vIXu", "page"};
        for (int n = 0; bufsize < MAXTEXT; ++n) {
            if (n % 3 == 0) press("<F5>");
            for (char c : words[n % 6]) press(std::string(1, c));
            press(n > 900 && n % 11 == 0 ? "<Enter>" : "<Space>");
            if (HasFatalFailure()) return;
        }
        press("a"); // refused: the text is full
        for (int i = 0; i < 1200 && (scr.startno > 0 || lnendno > 0); ++i) press("<Up>");
        ASSERT_EQ(scr.startno, 0);
        for (int i = 0; i < 300; ++i) press("<Down>");
        for (int i = 0; i < 30; ++i) press("<BS>");
        for (char c : std::string("kerala")) press(std::string(1, c));
        press("<Enter>");
        for (int i = 0; i < 1200 && bufc < bufsize; ++i) press("<Down>");
        EXPECT_EQ(bufc, bufsize);
        if (HasFatalFailure()) return;
    }
}

// The shortest key sequences of the faults found, each checked key by key.
struct Replay {
    const char* name;
    Font font;
    std::string keys;
    std::string text = {}; // the document opened first
    bool foreign = false;  // it holds bytes the editor never writes
};

std::ostream& operator<<(std::ostream& os, const Replay& r) {
    return os << r.name;
}

const std::string m88(88, 'm'), a62(62, 'a'), a102(102, 'a'), l207(207, 'l');
std::string times(int n, const std::string& key) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}
const std::string enter34 = times(34, "<Enter>");

const Replay replays[] = {
    // typing at the very start of a wrapped line, and taking away a marker
    // that ended the line above
    {"TypingAtAWrappedLineStart", Font::fixture, "<F5>" + a102 + "M<Left>a<Up>b"},
    {"SpaceTabEnterAtAWrappedLineStart", Font::fixture,
     "<F5>" + a102 + "M<Left><Space><Tab><Enter>"},
    {"BackspaceOverTheMarkerThatWrapped", Font::fixture, a62 + "<F5>M<BS><BS><Up>a"},
    {"LeftOverTheMarkerThatWrapped", Font::fixture, a62 + "<F5>M<Left><Left>b<Right>c"},
    {"BackspaceThenLeftOverMarkers", Font::fixture, "k" + a62 + "<F5>M<BS><BS><Left><Left>a"},
    // a glyph that wraps on line 34 is the glyph drawn at the start of the
    // new line 34, whatever the scroll laid out before it
    {"GlyphWrappingOnTheLastLine", Font::real, "<F5>" + enter34 + l207 + "W"},
    {"GlyphWrappingOnTheLastLineThenMore", Font::real, "<F5>" + enter34 + l207 + "Wa<Enter>b<Up>"},
    // F5 at the start of a wrapped line: the markers go to the end of the
    // line above, and so does what is typed between them
    {"ScriptSwitchAtAWrappedLineStartThenEnter", Font::real, "<F5>" + m88 + "llm<Left><F5><Enter>"},
    {"ScriptSwitchAtAWrappedLineStartThenGlyph", Font::real, "<F5>" + m88 + "llm<Left><F5>'"},
    {"ScriptSwitchAtAWrappedLineStartThenSpace", Font::real, "<Left><F5><Space>",
     std::string(68, 'a') + "ib"},
    // Left over the markers that end the line above the page: that line
    // comes into view, and what is typed goes there
    {"LeftOverAMarkerAtThePageTop", Font::fixture, "<Down>" + times(34, "<Up>") + "<Left><Left>a",
     a62 + "\x02\x02" + "b" + std::string(40, '\r')},
    // braces are keys like any other (the logs name commands in angle brackets)
    {"BracesAreKeys", Font::real, "a{b}c{"},
    // bytes the editor never writes (Open refuses them; whatever the buffer
    // holds, the tables stay within their bounds)
    {"BackspaceOverALineFeedAndABreak", Font::real, "<BS><BS>", "a\r\n", true},
    {"EditsAfterBreaksAndLineFeeds", Font::real,
     "<Left><BS><Enter>the<Space>letter<Space>of<Space>the<Space>house<Enter>",
     std::string(34, '\r') + "\na\r", true},
};

class Replays : public ::testing::TestWithParam<Replay> {};

TEST_P(Replays, KeepThePageAFreshLayout) {
    const Replay& r = GetParam();
    Editor ed(r.font);
    Session s(ed);
    s.load(r.text);
    for (const std::string& key : tolu::test::split_keys(r.keys)) {
        std::string wrong = r.foreign ? s.press_within_bounds(key) : s.step(key);
        ASSERT_EQ(wrong, "") << s.keys();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Replays, ::testing::ValuesIn(replays),
                         [](const auto& c) { return std::string(c.param.name); });

// TOLU_REPLAY="keys" [TOLU_REPLAY_FILL="seed,n"] [TOLU_REPLAY_FONT=real]:
// checks one sequence, key by key.
TEST(Replays, GivenSequence) {
    const char* script = std::getenv("TOLU_REPLAY");
    if (!script) GTEST_SKIP() << "TOLU_REPLAY not set";
    const char* font = std::getenv("TOLU_REPLAY_FONT");
    Editor ed(font && std::string(font) == "real" ? Font::real : Font::fixture);
    Session s(ed);
    if (const char* fill = std::getenv("TOLU_REPLAY_FILL")) {
        unsigned seed = 0;
        int n = 0;
        std::sscanf(fill, "%u,%d", &seed, &n);
        std::mt19937 rng(seed);
        prefill(rng, n, s);
    }
    for (const std::string& key : tolu::test::split_keys(script)) {
        std::string wrong = s.step(key);
        ASSERT_EQ(wrong, "") << s.keys();
    }
}
