// SPDX-License-Identifier: GPL-3.0-or-later
// Converting between the editor's .tlu documents and UTF-8 Unicode text.
//
// A .tlu document is the editor's buffer: byte 2 switches the script
// (Malayalam first), 9 is a tab, 13 a line break, 32 a space and 33..126 are
// key codes, drawn with the English or the Malayalam glyph of the font's key
// table. Malayalam is kept in the order it is typed: pre-base vowel signs and
// the ra sign stand before the consonant or conjunct they belong to.
#pragma once

#include "font.h"
#include "format.h"

#include <array>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::text {

// The document's bytes (MARKER, TAB, LINEBREAK, SPACE) and its longest text
// (MAXTEXT) are the editor's own, in files/format.h.

// A glyph sequence that stands around a consonant cluster: pre glyphs, the
// cluster, post glyphs ("െ * ാ" is pre {sign-e}, post {sign-aa}).
struct Around {
    std::vector<int> pre, post;
};

// What the conversion needs from a font, read from its glyph names, Unicode,
// key table and compose lines.
struct Table {
    explicit Table(const font::Font& font);

    font::Font font;
    std::array<int, tolu::NGLYPHS> glyph_key{};   // key drawing each glyph in Malayalam, 0: none
    std::map<char32_t, int> letter;               // a Malayalam character with a glyph of its own
    std::map<char32_t, std::vector<int>> spelled; // a character written as glyphs (compose)
    std::map<char32_t, Around> sign; // a vowel sign: where its glyphs stand around a cluster
    int virama = -1;                 // glyph of the virama
    int ra_sign = -1;                // glyph of the sign for "virama ra", drawn before the cluster
    char32_t ra = 0;                 // the consonant the ra sign stands for

    bool shared(int code) const; // a key drawing the same glyph in both scripts
    bool consonant(int glyph) const;
    bool prebase(int glyph) const; // a vowel sign drawn before its cluster
    const std::u32string& unicode(int glyph) const;
};

Table read_table(const std::string& font_source);

// Decoding never fails: a byte that is not text becomes U+FFFD and is listed.
struct BadByte {
    std::size_t offset;
    unsigned char value;
};
struct Decoded {
    std::string text; // UTF-8, NFC
    std::vector<BadByte> bad;
};
Decoded decode(std::string_view tlu, const Table& table);

// What a document draws, byte by byte (markers draw nothing): the glyph
// number of each key code in the script in force, and -TAB, -LINEBREAK,
// -SPACE for the others (-1 for a byte that is no text). Two documents with
// the same page look the same in the editor, whatever markers they hold.
std::vector<int> page(std::string_view tlu, const Table& table);

// How many of these glyphs (Malayalam glyph numbers, -1 for anything else)
// decode reads as one unit at their start: a syllable with its signs, a
// letter spelled in glyphs, or a glyph alone. Encode uses it to tell where
// signs written on their own would read back as part of their neighbours.
std::size_t unit_length(const std::vector<int>& glyphs, std::size_t from, const Table& table);

// Text that encode cannot write, and where: line and column (1-based, the
// column in code points of the NFC text, before any folding).
enum class ProblemKind {
    unwritable, // a character the font cannot write
    ambiguous,  // it would read back as other text
    too_long,   // more than the editor's buffer holds
    lone_cr,    // a carriage return without a line feed
    not_utf8,
};
struct Problem {
    int line = 0;
    int column = 0;
    std::string message;
    ProblemKind kind = ProblemKind::unwritable;
};

// The problems a refusal or --replace names one by one; the rest are counted.
constexpr std::size_t NAMED_PROBLEMS = 20;

// Refused text: every problem in it, the first NAMED_PROBLEMS named in the
// order of the text and the others counted. line, column, message and kind
// are the first one's.
class Refused : public std::runtime_error {
  public:
    using Kind = ProblemKind;
    Refused(int line, int column, const std::string& what, Kind kind);
    Refused(std::vector<Problem> named, std::size_t count);
    int line;
    int column;
    std::string message;
    Kind kind;
    std::vector<Problem> problems;
    std::size_t count; // all of them, named or not
};

struct Options {
    // A character that cannot be written becomes '?' and is listed.
    bool replace = false;
    // Characters with a plain form the font has are written in it: curly
    // quotes, dashes, the ellipsis, other spaces, Malayalam digits, ... (see
    // fold.h), and the old spellings of letters that read as one letter in
    // that letter (see folded in encode.cpp). Nothing else changes: text that
    // would read back otherwise is refused, as without folding.
    bool fold = false;
};

struct Encoded {
    std::string tlu;
    std::vector<Problem> replaced;  // the first NAMED_PROBLEMS of them
    std::size_t replaced_count = 0; // all of them
    std::size_t folded = 0;         // characters written in a plain form
};
Encoded encode(std::string_view utf8, const Table& table, Options options);
// The text that encode --fold writes, folded but not yet written (NFC, the
// older spelling of a chillu as the chillu): what decode gives back when the
// fold is taken, but for dotted circles the font writes no glyph for.
std::u32string folded_text(std::string_view utf8, const Table& table);
inline Encoded encode(std::string_view utf8, const Table& table, bool replace = false) {
    Options o;
    o.replace = replace;
    return encode(utf8, table, o);
}

// Unicode helpers. UTF-8 is our own (utf8.cpp); NFC and the names come from
// ICU in the programs (unicode_icu.cpp) and from the browser in the page
// (unicode_web.cpp).
// The code point at i, i moved past it; an ill-formed sequence (its longest
// start that could still have been well formed) gives U+FFFD and ok false.
char32_t next_code_point(std::string_view utf8, std::size_t& i, bool& ok);
std::u32string from_utf8(std::string_view utf8); // ill-formed sequences become U+FFFD
std::string to_utf8(std::u32string_view text);   // surrogates and above U+10FFFF as U+FFFD
std::u32string nfc(std::u32string_view text);
std::string nfc(std::string_view utf8);
std::u32string nfkd(std::u32string_view text); // compatibility decomposition
std::string describe(char32_t c);              // "U+0D0C MALAYALAM LETTER VOCALIC L"

} // namespace tolu::text
