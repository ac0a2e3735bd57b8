// SPDX-License-Identifier: GPL-3.0-or-later
// The tolu-text program: files and standard streams, exit status, messages,
// and no output file unless the whole input was accepted.
#include "temp_dir.h"
#include "text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tolu::text {
namespace {

namespace fs = std::filesystem;

// Drives the built program through the shell and compares exit status, messages and output bytes
// with what is expected. A test writes its input with the fixture's write, calls run, then looks
// at err() and the files left in the folder. Each run replaces err(), so a message must be checked
// before the next one. The statuses expected are 0 for success, 1 for input or files that are
// refused, and 2 for wrong usage.
std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += s;
    return out;
}

class Cli : public ::testing::Test {
  protected:
    std::string path(const std::string& name) const { return dir_.file(name); }
    // The stream is a temporary: it is closed at the end of the statement, so the file is complete
    // before run starts the program.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string; whether it is there at all is a
    // question for exists.
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool exists(const std::string& name) const { return fs::exists(path(name)); }

    // Runs tolu-text in the folder; returns its exit status, stderr in err().
    int run(const std::string& arguments) {
        // The arguments go to the shell unquoted, so that a test can redirect in them: "decode <
        // a.tlu > c.txt" works on files of the folder, since cd comes first.
        std::string command = "cd '" + dir_.path().string() + "' && '" TOLU_TEXT_TOOL "' " +
                              arguments + " 2>stderr.txt";
        int status = std::system(command.c_str());
        err_ = read("stderr.txt");
        // std::system returns a wait status, not the exit code itself. The -1 for an abnormal end
        // matches no status that a test expects.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    const std::string& err() const { return err_; }

  private:
    // GoogleTest makes a new fixture object for each test, so no test sees the files of another.
    e2e::TempDir dir_;
    std::string err_;
};

TEST_F(Cli, EncodesAndDecodesFiles) {
    write("in.txt", "കേരളം Kerala\n");
    ASSERT_EQ(run("encode in.txt out.tlu"), 0) << err();
    // The text starts in Malayalam without a marker; \002 switches to English before the K, and
    // the line feed is stored as a carriage return. Decoding drops the one and turns back the
    // other.
    EXPECT_EQ(read("out.tlu"), "DkrxA \002Kerala\r");
    ASSERT_EQ(run("decode out.tlu back.txt"), 0) << err();
    EXPECT_EQ(read("back.txt"), "കേരളം Kerala\n");
    EXPECT_EQ(err(), "");
}

TEST_F(Cli, UsesStandardStreamsByDefaultAndForDash) {
    write("in.txt", "ക്ര");
    ASSERT_EQ(run("encode < in.txt > a.tlu"), 0) << err();
    // The document holds the ra sign before its consonant, while the text has it after: three code
    // points become two bytes, and decoding must restore the order.
    EXPECT_EQ(read("a.tlu"), "^k");
    ASSERT_EQ(run("encode - - < in.txt > b.tlu"), 0) << err();
    EXPECT_EQ(read("b.tlu"), "^k");
    ASSERT_EQ(run("decode < a.tlu > c.txt"), 0) << err();
    EXPECT_EQ(read("c.txt"), "ക്ര");
    ASSERT_EQ(run("decode - c2.txt < a.tlu"), 0) << err();
    EXPECT_EQ(read("c2.txt"), "ക്ര");
}

TEST_F(Cli, RefusalNamesTheLineAndColumnAndWritesNothing) {
    write("in.txt", "ശരി\nകൊള്ളാം ഌ\n");
    write("old.tlu", "old");
    EXPECT_EQ(run("encode in.txt new.tlu"), 1);
    // The column counts code points from 1: seven for the word, one for the space, so the letter
    // is at 9. Counted in UTF-8 bytes it would be 23.
    EXPECT_EQ(err(), "tolu-text: in.txt:2:9: U+0D0C MALAYALAM LETTER VOCALIC L cannot be written "
                     "with this font\n");
    EXPECT_FALSE(exists("new.tlu"));
    EXPECT_EQ(run("encode in.txt old.tlu"), 1);
    EXPECT_EQ(read("old.tlu"), "old");
    // The shell creates piped.tlu before the program starts, so here the file exists and must be
    // empty, where new.tlu must not exist.
    EXPECT_EQ(run("encode < in.txt > piped.tlu"), 1);
    // rfind from position 0 can match only at the start, which makes this a test of the prefix.
    EXPECT_EQ(err().rfind("tolu-text: <stdin>:2:9: ", 0), 0u) << err();
    EXPECT_EQ(read("piped.tlu"), "");
}

TEST_F(Cli, ReplaceCountsTheReplacements) {
    write("in.txt", "ഌ\u0D60x");
    ASSERT_EQ(run("encode --replace in.txt out.tlu"), 0) << err();
    // A '?' needs no switch to English: the marker comes only before the x.
    EXPECT_EQ(read("out.tlu"), "??\002x");
    EXPECT_NE(err().find("tolu-text: in.txt:1:2: U+0D60"), std::string::npos) << err();
    EXPECT_NE(err().find("tolu-text: in.txt: 2 characters replaced by '?'\n"), std::string::npos)
        << err();
}

// Every problem in one pass, so that a file can be mended at once: the first
// 20 with line and column, then how many more; --replace lists as many.
TEST_F(Cli, EncodeNamesEveryProblemTheFirst20OfThem) {
    // The same 25 problems are expected in two wordings: named for the refusal, replaced for
    // --replace.
    std::string text, named, replaced;
    for (int i = 1; i <= 25; ++i) {
        text += "ok 中\n";
        std::string where = "tolu-text: in.txt:" + std::to_string(i) +
                            ":4: U+4E2D CJK UNIFIED "
                            "IDEOGRAPH-4E2D cannot be written with this font";
        if (i <= 20) {
            named += where + "\n";
            replaced += where + "; written as '?'\n";
        }
    }
    write("in.txt", text);
    EXPECT_EQ(run("encode in.txt out.tlu"), 1);
    // 25 less the 20 named leaves 5. This line closes the refusal; with --replace two lines follow
    // the list, the second with the full count of 25.
    EXPECT_EQ(err(), named + "tolu-text: in.txt: 5 more problems (25 in all); nothing written\n");
    EXPECT_FALSE(exists("out.tlu"));
    ASSERT_EQ(run("encode --replace in.txt out.tlu"), 0) << err();
    EXPECT_EQ(err(), replaced + "tolu-text: in.txt: 5 more written as '?'\n"
                                "tolu-text: in.txt: 25 characters replaced by '?'\n");
    // two of them, of two kinds
    write("two.txt", "a\rb\n\xFF");
    EXPECT_EQ(run("encode two.txt out.tlu"), 1);
    EXPECT_EQ(err(), "tolu-text: two.txt:1:2: a carriage return without a line feed\n"
                     "tolu-text: two.txt:2:1: the text is not valid UTF-8\n");
}

// --fold: what has a plain form in the font is written in it, and counted;
// what has none is still refused (and with --replace written as '?').
TEST_F(Cli, FoldWritesPlainFormsAndCountsThem) {
    write("in.txt", "“Quoted” — it’s…\n൧൦\u00A0ദിവസം\n");
    ASSERT_EQ(run("encode --fold in.txt out.tlu"), 0) << err();
    // The eight are two double quotes, the dash, the apostrophe, the ellipsis, two digits and the
    // no-break space. The ellipsis counts once though it becomes three dots.
    EXPECT_EQ(err(), "tolu-text: in.txt: 8 characters written in a plain form\n");
    ASSERT_EQ(run("decode out.tlu back.txt"), 0) << err();
    EXPECT_EQ(read("back.txt"), "\"Quoted\" - it's...\n10 ദിവസം\n");
    // strictly: each of them named
    EXPECT_EQ(run("encode in.txt strict.tlu"), 1);
    EXPECT_EQ(err().rfind("tolu-text: in.txt:1:1: U+201C LEFT DOUBLE QUOTATION MARK cannot be "
                          "written with this font\n",
                          0),
              0u)
        << err();
    EXPECT_NE(err().find("tolu-text: in.txt:2:3: U+00A0 NO-BREAK SPACE"), std::string::npos);
    // 62 is the length of this last line with its line feed, and has to change with its wording.
    EXPECT_EQ(err().substr(err().size() - 62),
              "tolu-text: in.txt: --fold writes each of them in a plain form\n");
    // nothing to fold: nothing said
    write("plain.txt", "കേരളം Kerala\n");
    ASSERT_EQ(run("encode --fold plain.txt plain.tlu"), 0) << err();
    EXPECT_EQ(err(), "");
    EXPECT_EQ(read("plain.tlu"), "DkrxA \002Kerala\r");
    // no plain form
    write("emoji.txt", "ok… 😀\n");
    EXPECT_EQ(run("encode --fold emoji.txt out2.tlu"), 1);
    // Columns are those of the input: the ellipsis before the emoji is one character, not three
    // dots. A refused run gives no count of plain forms.
    EXPECT_EQ(err(), "tolu-text: emoji.txt:1:5: U+1F600 GRINNING FACE cannot be written with this "
                     "font\n");
    EXPECT_FALSE(exists("out2.tlu"));
    ASSERT_EQ(run("encode --fold --replace emoji.txt out2.tlu"), 0) << err();
    EXPECT_EQ(read("out2.tlu"), "\002ok... ?\r");
    EXPECT_NE(err().find("1 character replaced by '?'"), std::string::npos) << err();
    EXPECT_NE(err().find("1 character written in a plain form"), std::string::npos) << err();
}

// Bytes a document never holds: written as U+FFFD and named, and the input is
// not a document (status 1).
TEST_F(Cli, DecodeNamesBytesThatAreNotTextAndFails) {
    write("in.tlu", std::string("kl\x7f\n", 4));
    ASSERT_EQ(run("decode in.tlu out.txt"), 1);
    EXPECT_EQ(read("out.txt"), "കാ\uFFFD\uFFFD");
    // Offsets are in bytes from 0, so k and l take 0 and 1. The line feed is bad because a
    // document ends its lines with a carriage return.
    EXPECT_EQ(err(), "tolu-text: in.tlu: byte 0x7F at offset 2 is not text\n"
                     "tolu-text: in.tlu: byte 0x0A at offset 3 is not text\n");
}

// However much is wrong with the input, the first 20 bad bytes are named and
// the rest counted; a text longer than a document is decoded and said so.
TEST_F(Cli, DecodeSaysWhatIsNotADocumentInFewLines) {
    std::string named;
    for (int i = 0; i < 20; ++i)
        named += "tolu-text: in.tlu: byte 0x0A at offset " + std::to_string(2 * i + 1) +
                 " is not text\n";
    struct Case {
        const char* name;
        std::string tlu;
        int status;
        std::string err;
        std::size_t replacements;
    };
    // The cases sit on both sides of each bound: 20 and 21 bad bytes, 9999 and 10000 bytes. The
    // half million makes 20 named lines, one for the other 499980 and one for the length; its
    // 1000000 bytes are still below the most that is read, 1048576.
    const Case cases[] = {
        {"20 bad bytes, each named", repeat("k\n", 20), 1, named, 20},
        {"21: the last one counted", repeat("k\n", 21), 1,
         named + "tolu-text: in.tlu: 1 more bytes that are not text (21 in all)\n", 21},
        {"half a million: still 22 lines", repeat("k\n", 500000), 1,
         named + "tolu-text: in.tlu: 499980 more bytes that are not text (500000 in all)\n" +
             "tolu-text: in.tlu: 1000000 bytes, longer than a document (at most 9999 bytes)\n",
         500000},
        {"9999 bytes of text: a document", repeat("k", 9999), 0, "", 0},
        {"10000 bytes of text: longer than a document", repeat("k", 10000), 1,
         "tolu-text: in.tlu: 10000 bytes, longer than a document (at most 9999 bytes)\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("in.tlu", c.tlu);
        EXPECT_EQ(run("decode in.tlu out.txt"), c.status);
        EXPECT_EQ(err(), c.err);
        std::string out = read("out.txt");
        std::size_t replaced = 0;
        // One byte on is enough: the three UTF-8 bytes of U+FFFD cannot match again from their
        // middle. Each bad byte must give one replacement, also past the 20 that are named.
        for (std::size_t at = out.find("\uFFFD"); at != std::string::npos;
             at = out.find("\uFFFD", at + 1))
            ++replaced;
        EXPECT_EQ(replaced, c.replacements);
    }
}

// Inputs far longer than any document, endless ones too: refused at the limit
// without being read further, and nothing written.
TEST_F(Cli, InputsAreReadUpToALimit) {
    // The files are made to this size or one byte more, so that both sides of the limit are
    // tested.
    const std::size_t limit = 1 << 20;
    write("limit.txt", std::string(limit, 'a'));
    write("past.txt", std::string(limit + 1, 'a'));
    write("past.tlu", std::string(limit + 1, 'k'));
    const std::string decode_refused =
        ": longer than 1 MiB (1048576 bytes), the most read (no document is that long: it "
        "holds at most 9999 bytes); nothing written\n";
    const std::string encode_refused =
        ": longer than 1 MiB (1048576 bytes), the most read (its document would be far longer "
        "than the 9999 bytes); nothing written\n";
    struct Case {
        std::string args;
        std::string err;
    };
    // /dev/zero has no end, so those runs return only because the program stops reading. In
    // limit.txt the marker is byte 1 and the 9998th letter byte 9999; letter 9999 would be byte
    // 10000, hence column 9999.
    const Case cases[] = {
        {"decode /dev/zero out", "tolu-text: /dev/zero" + decode_refused},
        {"decode < /dev/zero > out", "tolu-text: <stdin>" + decode_refused},
        {"decode past.tlu out", "tolu-text: past.tlu" + decode_refused},
        {"encode /dev/zero out", "tolu-text: /dev/zero" + encode_refused},
        {"encode --replace < /dev/zero > out", "tolu-text: <stdin>" + encode_refused},
        {"encode past.txt out", "tolu-text: past.txt" + encode_refused},
        // At the limit the text is read, and refused where it passes 9999 bytes
        // (the first byte is the marker for English).
        {"encode limit.txt out",
         "tolu-text: limit.txt:1:9999: the document would be longer than 9999 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // The redirected cases leave an empty out behind, which would otherwise be taken for
        // output of the next case.
        fs::remove(path("out"));
        EXPECT_EQ(run(c.args), 1);
        EXPECT_EQ(err(), c.err);
        // Standard output, redirected by the shell, gets nothing.
        bool piped = c.args.find("> out") != std::string::npos;
        // With "> out" the shell has made the file whatever the program does; with a named OUT a
        // refusal must not create it.
        EXPECT_EQ(exists("out"), piped);
        EXPECT_EQ(read("out"), "");
    }
}

TEST_F(Cli, UsageAndFileErrors) {
    // What is wrong, then a line that points to --help.
    struct Case {
        const char* args;
        const char* message;
    };
    // No file a or b exists here, yet the messages are about usage: the arguments are judged
    // before a file is opened.
    const Case bad[] = {
        {"", "tolu-text: a command must be named (decode or encode)\n"},
        {"translate a b", "tolu-text: translate: no such command (decode or encode)\n"},
        {"decode --replace a b", "tolu-text: --replace: no such option for decode\n"},
        {"decode --fold a b", "tolu-text: --fold: no such option for decode\n"},
        {"encode --frobnicate", "tolu-text: --frobnicate: no such option for encode\n"},
        {"encode a b c", "tolu-text: c: IN and OUT are named already\n"},
        {"encode --font", "tolu-text: --font: a value must follow\n"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args), 2);
        EXPECT_EQ(err(), c.message + std::string("Try 'tolu-text --help' for more information.\n"));
    }

    EXPECT_EQ(run("decode missing.tlu out.txt"), 1);
    // Only the start is compared, so what follows "cannot open" is left free.
    EXPECT_EQ(err().rfind("tolu-text: missing.tlu: cannot open", 0), 0u) << err();
    write("in.txt", "ക");
    EXPECT_EQ(run("encode in.txt no/such/folder/out.tlu"), 1);
    EXPECT_NE(err().find("cannot write"), std::string::npos) << err();
    write("bad-font.txt", "glyph nonsense\n");
    EXPECT_EQ(run("encode --font bad-font.txt in.txt out.tlu"), 1);
    // A mistake in the font is reported by the font file's name and line, not those of the input.
    EXPECT_EQ(err().rfind("tolu-text: bad-font.txt:1: ", 0), 0u) << err();
    EXPECT_FALSE(exists("out.tlu"));
}

} // namespace
} // namespace tolu::text
