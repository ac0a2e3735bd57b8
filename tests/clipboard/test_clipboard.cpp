// SPDX-License-Identifier: GPL-3.0-or-later
// Paste and copy through the converter: a paste types what `tolu-text
// encode` writes, in the editor's own way, or types nothing and says why; a
// copy gives the document as `tolu-text decode` does.
#include "../text/chillus.h"
#include "clipboard.h"
#include "frame/program.h"
#include "harness.h"
#include "machine/keys.h"

#include "buffer/buffer.h"
#include "editor/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace tolu::clipboard {
namespace {

using test::Editor;

const text::Table& table() {
    static const text::Table t = text::read_table(TOLU_FONT_SOURCE);
    return t;
}

std::string encoded(std::string_view utf8) {
    return text::encode(utf8, table()).tlu;
}

std::string decoded() {
    return text::decode(Editor::text(), table()).text;
}

// Pastes as a host does: the keys for the text at the editor's cursor.
Paste paste(Editor& e, std::string_view utf8) {
    Paste p = keys_for(utf8, table(), cursor());
    for (const host::Key& k : p.keys) e.host.keys.push_back(k);
    e.run("");
    return p;
}

const std::string BILINGUAL = "കേരളം kerala, 2026!\nഅമ്മ\tക്ഷേത്രം ലോകം\n";

TEST(Paste, IntoAnEmptyDocumentTypesWhatEncodeWrites) {
    Editor e(test::Font::real);
    Paste p = paste(e, BILINGUAL);
    EXPECT_FALSE(p.refused);
    EXPECT_EQ(Editor::text(), encoded(BILINGUAL));
    EXPECT_EQ(bufc, bufsize);
}

TEST(Paste, LooksTheSameAsTypingTheEncodedBytes) {
    std::string keys;
    for (char c : encoded(BILINGUAL))
        keys += c == tolu::MARKER      ? std::string("<F5>")
                : c == tolu::LINEBREAK ? std::string("<Enter>")
                : c == tolu::TAB       ? std::string("<Tab>")
                : c == '<'             ? std::string("<lt>")
                                       : std::string(1, c);
    std::vector<std::uint8_t> by_keys;
    std::string by_keys_text;
    { // one editor at a time: they share the editor's globals
        Editor typed(test::Font::real);
        typed.run(keys);
        by_keys = typed.picture();
        by_keys_text = Editor::text();
    }
    Editor pasted(test::Font::real);
    paste(pasted, BILINGUAL);
    EXPECT_EQ(Editor::text(), by_keys_text);
    EXPECT_EQ(pasted.picture(), by_keys);
}

// Inside the text, and from either script: the text around stays as it was
// and the paste reads back as it was given.
TEST(Paste, AtTheCursorKeepsTheTextAroundIt) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const Case cases[] = {
        {"Malayalam around", "മല ", " വീട്"},
        {"English around", "ab ", " cd"},
        {"English before, Malayalam after", "hello ", " വീട്"},
        {"at the end, in English", "word ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(test::Font::real);
        std::string before = encoded(c.before), after = encoded(c.after);
        e.load(encoded(c.before + c.after));
        // the cursor where the two parts meet: Left from the end
        std::string lefts;
        for (std::size_t i = 0; i < Editor::text().size() - before.size(); ++i) lefts += "<Left>";
        e.run(lefts);
        ASSERT_EQ(bufc, static_cast<int>(before.size()));
        Paste p = paste(e, "ക്ക x");
        EXPECT_FALSE(p.refused);
        EXPECT_EQ(decoded(), text::nfc(c.before + "ക്ക x" + c.after));
    }
}

TEST(Paste, RefusesWhatTheFontCannotWriteAndTypesNothing) {
    struct Case {
        std::string text;
        const char* notice;
    };
    const Case cases[] = {
        {"ok\nab 中", "LINE 2 COL 4: U+4E2D NOT IN THE FONT"},
        {"20‰", "LINE 1 COL 3: U+2030 NOT IN THE FONT"},
        // a sign that would read back as part of another letter
        {"\u0D46ക്ക", "LINE 1 COL 1: WOULD READ BACK OTHERWISE"},
        // a NUL ends no text: what follows it is the paste's too
        {std::string("ab\0cd", 5), "LINE 1 COL 3: U+0000 NOT IN THE FONT"},
        {"ok \xFF", "LINE 1 COL 4: NOT UTF-8"},
        // the first of several: the reason names them all
        {"😀 a 中\nb ❤", "LINE 1 COL 1: U+1F600 NOT IN THE FONT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Editor e(test::Font::real);
        e.run("abc");
        std::vector<std::uint8_t> before = e.picture();
        Paste p = paste(e, c.text);
        EXPECT_TRUE(p.refused);
        EXPECT_TRUE(p.keys.empty());
        EXPECT_EQ(p.notice, c.notice);
        EXPECT_NE(p.reason.find("line"), std::string::npos) << p.reason;
        EXPECT_EQ(Editor::text(), "abc");
        EXPECT_EQ(e.picture(), before);
    }
}

// The reason a host gives in full: every problem with its line and column,
// the first 20, then how many more.
TEST(Paste, RefusalNamesEveryProblem) {
    struct Case {
        std::string text;
        std::string reason;
    };
    std::string many, named;
    for (int i = 1; i <= 23; ++i) {
        many += "中\n";
        if (i <= 20)
            named +=
                (i > 1 ? "; line " : "line ") + std::to_string(i) +
                ", column 1: U+4E2D CJK UNIFIED IDEOGRAPH-4E2D cannot be written with this font";
    }
    const Case cases[] = {
        {"ok 中", "line 1, column 4: U+4E2D CJK UNIFIED IDEOGRAPH-4E2D cannot be written with this "
                  "font"},
        {"中 x\n😀",
         "line 1, column 1: U+4E2D CJK UNIFIED IDEOGRAPH-4E2D cannot be written with "
         "this font; line 2, column 1: U+1F600 GRINNING FACE cannot be written with this "
         "font"},
        {many, named + "; 3 more (23 in all)"},
    };
    for (const Case& c : cases) {
        Paste p = keys_for(c.text, table(), Cursor{true, false, MAXTEXT});
        EXPECT_TRUE(p.refused);
        EXPECT_EQ(p.reason, c.reason);
    }
}

// Typographic text is typed in the plain forms the font has, and the notice
// says how many characters were replaced; text the font writes as it is
// gives no notice.
TEST(Paste, FoldsTypographicTextAndSaysHowMuch) {
    struct Case {
        const char* text;
        const char* typed; // as it reads back
        const char* notice;
    };
    const Case cases[] = {
        {"“Quoted” — it’s…", "\"Quoted\" - it's...", "PASTED: 5 CHARACTERS REPLACED"},
        {"൧൦\u00A0ദിവസം", "10 ദിവസം", "PASTED: 3 CHARACTERS REPLACED"},
        {"a\u200Bb\rc", "ab\nc", "PASTED: 2 CHARACTERS REPLACED"},
        {"കാൎത്തിക", "കാർത്തിക", "PASTED: 1 CHARACTER REPLACED"},
        {"ഒാ", "ഓ", "PASTED: 2 CHARACTERS REPLACED"},
        {"മെെക്, 2⁷", "മൈക്, 2^7", "PASTED: 3 CHARACTERS REPLACED"},
        {"സൈന്\u200D", "സൈൻ", ""},
        {"plain ക്ക", "plain ക്ക", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Editor e(test::Font::real);
        Paste p = paste(e, c.text);
        EXPECT_FALSE(p.refused) << p.reason;
        EXPECT_EQ(decoded(), c.typed);
        EXPECT_EQ(p.notice, c.notice);
    }
}

// Whatever was typed, Copy then Paste into an empty document gives the
// same page: the same glyphs in the same order (a chillu typed with the ZWJ
// key comes back as the chillu's own glyph).
TEST(Paste, OfACopyShowsTheSamePage) {
    const char* typed[] = {
        "hello",                          // English keys in Malayalam
        "user<F5> error <F5>every ^^ dd", // both scripts
        "kd ker ^ket Fe> e<lt> [ll 2-l",
        "ahulxA <F5>kerala<F5> DkrxA",
    };
    for (const char* keys : typed) {
        SCOPED_TRACE(keys);
        std::string copied, document;
        {
            Editor e(test::Font::real);
            e.run(keys);
            document = Editor::text();
            copied = document_text(table());
        }
        Editor e(test::Font::real);
        Paste p = paste(e, copied);
        EXPECT_FALSE(p.refused) << p.reason;
        EXPECT_EQ(p.notice, "");
        EXPECT_EQ(text::page(Editor::text(), table()),
                  text::test::with_chillus(text::page(document, table()), table()))
            << copied;
    }
}

TEST(Paste, RefusesTextThatWouldNotFitInTheBuffer) {
    Editor e(test::Font::real);
    // at the end: F5 (one marker) and three letters
    Editor::put(std::string(MAXTEXT - 4, 'a'), MAXTEXT - 4);
    EXPECT_FALSE(keys_for("xyz", table(), cursor()).refused);
    Paste p = keys_for("wxyz", table(), cursor());
    EXPECT_TRUE(p.refused);
    EXPECT_EQ(p.notice, "NOT PASTED: TOO LONG FOR THE DOCUMENT");
    // inside the text each change of script takes two bytes
    // inside the text a change of script takes two bytes: F5 puts in a pair
    Editor::put(std::string(MAXTEXT - 3, 'a'), 0);
    ASSERT_NE(cursor().malayalam, false);
    EXPECT_FALSE(keys_for("a", table(), cursor()).refused);
    EXPECT_TRUE(keys_for("ab", table(), cursor()).refused);
}

TEST(Copy, GivesTheDocumentAsDecodeDoes) {
    Editor e(test::Font::real);
    paste(e, BILINGUAL);
    EXPECT_EQ(document_text(table()), text::nfc(BILINGUAL));
    Editor::put("", 0);
    EXPECT_EQ(document_text(table()), "");
}

TEST(Notice, StandsOnTheStatusBarAndGoesWithoutATrace) {
    Editor e(test::Font::real);
    e.run("abc");
    std::vector<std::uint8_t> before = e.picture();
    editor::show_notice(
        "LINE 12 COL 345: U+4E2D NOT IN THE FONT AND A LONG TAIL THAT DOES NOT FIT");
    int bar = statusy();
    EXPECT_GT(e.count(200, bar, 544, bar + 9, ERRCOL), 50);
    // the script indicator and the name stay as they were
    std::vector<std::uint8_t> now = e.picture();
    int changed_elsewhere = 0;
    for (int y = bar - 2; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            changed_elsewhere += (x < 200 || x >= 545) && now[y * 640 + x] != before[y * 640 + x];
    EXPECT_EQ(changed_elsewhere, 0);
    EXPECT_EQ(scr.curon, 1);
    editor::clear_notice();
    EXPECT_EQ(e.picture(), before);
}

// The one policy of the hosts with a clipboard: what comes in, in order, and
// the keys each reader of keys gets.
TEST(Input, EachReaderGetsWhatIsItsOwn) {
    Editor e(test::Font::real);
    std::vector<std::string> refused;
    std::string clipboard;
    Input in(Input::Hooks{[&](const std::string& t) {
                              clipboard = t;
                              return std::string();
                          },
                          [&](const std::string& why) { refused.push_back(why); }},
             std::filesystem::path(TOLU_FONT_SOURCE).parent_path().string()); // its tolu-font.txt
    auto drain = [&](bool main) {
        std::vector<host::Key> keys;
        while (std::optional<host::Key> k = in.next(main)) keys.push_back(*k);
        return keys;
    };
    const host::Key a = *host::key_for_char('a'), b = *host::key_for_char('b');
    const host::Key esc{27, host::scan::ESC};
    auto same = [](const std::vector<host::Key>& x, const std::vector<host::Key>& y) {
        return x.size() == y.size() &&
               std::equal(x.begin(), x.end(), y.begin(),
                          [](auto p, auto q) { return p.ascii == q.ascii && p.scan == q.scan; });
    };

    // the main loop: a paste's keys where the paste came
    std::vector<host::Key> want = {a};
    for (const host::Key& k : keys_for("കേ", table(), cursor()).keys) want.push_back(k);
    want.push_back(b);
    in.key(a);
    in.paste("കേ");
    in.key(b);
    EXPECT_TRUE(same(drain(true), want));
    EXPECT_TRUE(refused.empty());

    // a box: no pasted keys, the keys after it
    in.paste("x");
    in.key(b);
    EXPECT_TRUE(same(drain(false), {b}));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("waiting for an answer in a box"), std::string::npos);

    // a request to close: nothing in a box, one Esc for the main loop however
    // many came
    in.close();
    EXPECT_TRUE(drain(false).empty());
    in.close();
    in.close();
    EXPECT_TRUE(same(drain(true), {esc}));

    // the print loop's test: a paste before a key is refused, a close waits
    in.paste("y");
    in.key(a);
    EXPECT_TRUE(in.key_waiting());
    EXPECT_NE(refused.back().find("busy"), std::string::npos);
    EXPECT_TRUE(same(drain(true), {a}));
    in.close();
    in.key(a);
    EXPECT_FALSE(in.key_waiting());
    EXPECT_TRUE(same(drain(true), {esc, a}));

    // a copy when it comes to the front; an empty paste refused, saying why
    in.copy();
    in.paste("", ": the host knows why");
    EXPECT_TRUE(drain(true).empty());
    EXPECT_EQ(clipboard, document_text(table()));
    EXPECT_EQ(refused.back(), "not pasted: no text came from the clipboard: the host knows why");
}

// ---- text from an input method ------------------------------------------------

// An input method's text as the window and the page hand it over, the keys
// taken from Input in the main loop and typed one by one, as a host does.
struct Typist {
    explicit Typist(Editor& editor) : e(editor) {}
    Editor& e;
    std::vector<std::string> refused;
    Input in{Input::Hooks{[](const std::string&) { return std::string(); },
                          [this](const std::string& why) { refused.push_back(why); }},
             std::filesystem::path(TOLU_FONT_SOURCE).parent_path().string()}; // its tolu-font.txt
    void drain() {
        while (std::optional<host::Key> k = in.next(true)) e.run(std::vector<host::Key>{*k});
    }
    // Each code point committed on its own, as an Inscript layout does.
    void commit_each(std::string_view utf8) {
        for (std::size_t i = 0; i < utf8.size();) {
            std::size_t from = i;
            bool ok = true;
            text::next_code_point(utf8, i, ok);
            in.text(std::string(utf8.substr(from, i - from)));
            drain();
        }
    }
};

// The bytes typing the document on TOLU's layout gives: encode --fold's.
std::string folded(std::string_view utf8) {
    text::Options o;
    o.fold = true;
    return text::encode(utf8, table(), o).tlu;
}

// Committed a character at a time (a vowel sign after its consonant, the
// ra sign and the virama after theirs), in a word, a sentence and both
// scripts, the document is what encode writes, and the page is the one
// typing those bytes as keys shows.
TEST(Typed, CommittedInPiecesIsTheDocumentTheLayoutTypes) {
    const char* texts[] = {
        "കെ",
        "കേരളം",
        "ക്രിസ്തുമസ് പ്രേമം",
        "മലയാളം നല്ല ഭാഷ",
        "അവൻ അവന്‍ കാൽ കാല്‍",
        "കൊട്ടാരം കൗതുകം ശ്രീ",
        "Kerala കേരളം, 2026!",
    };
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        std::string keys;
        for (char c : folded(t))
            keys += c == tolu::MARKER ? std::string("<F5>")
                    : c == '<'        ? std::string("<lt>")
                                      : std::string(1, c);
        std::vector<std::uint8_t> by_keys;
        {
            Editor typed(test::Font::real);
            typed.run(keys);
            by_keys = typed.picture();
        }
        Editor e(test::Font::real);
        Typist typist(e);
        typist.commit_each(t);
        EXPECT_EQ(Editor::text(), folded(t));
        EXPECT_EQ(e.picture(), by_keys);
        EXPECT_TRUE(typist.refused.empty());
    }
}

// The input method's text goes on from its last only while nothing came in
// between; it starts from the script and the place typing is in.
TEST(Typed, GoesOnFromTheLastTextOnlyWhereItLeftTheCursor) {
    struct Case {
        const char* name;
        std::vector<std::string> steps; // "key:K" a key, "text:T" a text
        std::string document;
    };
    const Case cases[] = {
        {"a sign after its consonant", {"text:ക", "text:െ"}, "dk"},
        {"a key between: the sign stands alone", {"text:ക", "key:a", "text:െ"}, "kad"},
        {"from English: F5 first",
         {"key:<F5>", "key:x", "text:ക", "text:ി"},
         "\x02"
         "x\x02"
         "ki"},
        {"Latin text in Malayalam: F5 to English",
         {"text:“", "text:x"},
         "\"\x02"
         "x"},
        {"whole words", {"text:മല", "text:യാളം"}, "ahulxA"},
        {"inside the text", {"key:xy", "key:<Left>", "text:ക", "text:െ"}, "xdky"},
        {"inside, from English",
         {"key:<F5>xy", "key:<Left>", "text:ക", "text:െ"},
         "\x02x\x02"
         "dk\x02y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e(test::Font::real);
        Typist typist(e);
        for (const std::string& step : c.steps) {
            if (step.rfind("key:", 0) == 0) {
                e.run(step.substr(4));
                typist.in.key(*host::key_for_char('x')); // a key for Input, taken out at once
                typist.in.next(true);
            } else {
                typist.in.text(step.substr(5));
                typist.drain();
            }
        }
        EXPECT_EQ(Editor::text(), c.document);
    }
}

// A correction takes the place of the end of the last text; with nothing
// before it, a Backspace from a phone's keyboard is the editor's Backspace.
TEST(Typed, ReplacesWhatTheInputMethodTypedLast) {
    { // one editor at a time: they share the editor's globals
        Editor e(test::Font::real);
        Typist typist(e);
        e.run("<F5>ab ");
        typist.in.text("teh");
        typist.drain();
        typist.in.text("he", 2); // autocorrect: teh -> the
        typist.drain();
        EXPECT_EQ(Editor::text(), "\x02"
                                  "ab the");
        typist.in.text("", 1);
        typist.drain();
        EXPECT_EQ(Editor::text(), "\x02"
                                  "ab th");
        // more than it typed: only its own is taken back
        typist.in.text("x", 9);
        typist.drain();
        EXPECT_EQ(Editor::text(), "\x02"
                                  "ab x");
    }
    // in Malayalam: ക്ര, then the ra taken back leaves the virama after ക
    Editor e(test::Font::real);
    Typist typist(e);
    typist.in.text("ക്ര");
    typist.drain();
    EXPECT_EQ(Editor::text(), "^k");
    typist.in.text("", 1);
    typist.drain();
    EXPECT_EQ(Editor::text(), "ke");
}

// What the font cannot write is refused with the paste's notice (the place
// is the cursor) and types nothing; typographic text is typed plain and the
// notice says how much; text that would not fit is refused.
TEST(Typed, RefusesAndFoldsAsAPasteDoes) {
    struct Case {
        const char* text;
        const char* document; // after "ab" typed in English
        const char* notice;
        bool refused;
    };
    const Case cases[] = {
        {"中",
         "\x02"
         "ab",
         "U+4E2D NOT IN THE FONT", true},
        {"😀",
         "\x02"
         "ab",
         "U+1F600 NOT IN THE FONT", true},
        {"“",
         "\x02"
         "ab\"",
         "TYPED: 1 CHARACTER REPLACED", false},
        {"₹",
         "\x02"
         "abRs.",
         "TYPED: 1 CHARACTER REPLACED", false},
        {"ऄ",
         "\x02"
         "ab",
         "U+0904 NOT IN THE FONT", true},
        {"→",
         "\x02"
         "ab->",
         "TYPED: 1 CHARACTER REPLACED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Editor e(test::Font::real);
        Typist typist(e);
        e.run("<F5>ab");
        typist.in.text(c.text);
        typist.drain();
        EXPECT_EQ(Editor::text(), c.document);
        EXPECT_EQ(typist.refused.size(), c.refused ? 1u : 0u);
        if (c.refused && !typist.refused.empty()) {
            EXPECT_EQ(typist.refused[0].rfind("not typed: line 1, column 1: ", 0), 0u)
                << typist.refused[0];
        }
        int bar = statusy();
        EXPECT_GT(e.count(200, bar, 544, bar + 9, ERRCOL), 20);
        // the notice goes with the next key
        typist.in.key(*host::named_key("Left"));
        typist.drain();
        EXPECT_EQ(e.count(200, bar, 544, bar + 9, ERRCOL), 0);
    }
    Editor e(test::Font::real);
    Typist typist(e);
    Editor::put(std::string(MAXTEXT - 2, 'a'), MAXTEXT - 2);
    typist.in.text("ക");
    typist.in.text("െ"); // "d k": the two bytes there is room for
    typist.drain();
    EXPECT_EQ(Editor::text().substr(MAXTEXT - 2), "dk");
    ASSERT_TRUE(typist.refused.empty());
    typist.in.text("ാ"); // "d k l": one more than there is room for
    typist.drain();
    EXPECT_EQ(Editor::text().substr(MAXTEXT - 2), "dk");
    ASSERT_EQ(typist.refused.size(), 1u);
    EXPECT_NE(typist.refused[0].find("room"), std::string::npos) << typist.refused[0];
}

// What is being composed is shown on the status bar and types nothing; it
// goes when it is committed, given up, or a key comes.
TEST(Typed, WhatIsComposedShowsOnTheStatusBarOnly) {
    Editor e(test::Font::real);
    Typist typist(e);
    e.run("ab");
    const std::vector<std::uint8_t> before = e.picture();
    const int bar = statusy();
    auto shown = [&] { return e.count(200, bar, 544, bar + 9, ERRCOL); };
    typist.in.compose("മല");
    typist.drain();
    EXPECT_EQ(Editor::text(), "ab");
    EXPECT_GT(shown(), 20);
    typist.in.compose("");
    typist.drain();
    EXPECT_EQ(e.picture(), before);
    typist.in.compose("中"); // a ? for what the font cannot write, and no refusal
    typist.drain();
    EXPECT_GT(shown(), 5);
    EXPECT_TRUE(typist.refused.empty());
    typist.in.compose("മല");
    typist.in.text("മല");
    typist.in.compose("");
    typist.drain();
    EXPECT_EQ(Editor::text(), "abah");
    EXPECT_EQ(shown(), 0);
    typist.in.compose("ക");
    typist.in.key(*host::named_key("Left"));
    typist.drain();
    EXPECT_EQ(shown(), 0);
}

// A box takes only what it shows: the name typed through the input method
// names the document; Malayalam is refused there and types nothing.
TEST(Typed, ABoxTakesOnlyTheKeysItShows) {
    Editor e(test::Font::real);
    Typist typist(e);
    e.run("<F5>abc");
    typist.in.text("ക");
    typist.in.text("no");
    typist.in.text("te");
    std::vector<host::Key> keys = {*host::named_key("F4")};
    while (std::optional<host::Key> k = typist.in.next(false)) keys.push_back(*k);
    keys.push_back(*host::named_key("Enter"));
    e.run(keys);
    ASSERT_EQ(typist.refused.size(), 1u);
    EXPECT_NE(typist.refused[0].find("waiting for an answer in a box"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists("note.tlu"));
    EXPECT_EQ(Editor::text(), "\x02"
                              "abc");
}

} // namespace
} // namespace tolu::clipboard
