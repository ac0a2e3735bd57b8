// Folding: characters the font cannot write that have a plain form it can,
// for encode --fold and the editor's paste. Typographic punctuation and
// spaces become their ASCII forms, invisible format characters go, Malayalam
// digits become digits, the dot reph becomes the chillu of ra, and what
// Unicode's compatibility decomposition makes plain (fullwidth letters,
// ligatures, fractions, superscripts, accented Latin letters without their
// accents). Nothing the font can write is folded: text that encode takes as
// it is (all that decode writes) is left alone.
#pragma once

#include "text.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tolu::text::fold {

struct Plain {
    char32_t c;
    const char32_t* text; // what is written instead ("" : nothing)
};

// Sorted by character.
inline constexpr Plain PLAIN[] = {
    {0x000B, U"\n"},  // line tabulation
    {0x000C, U"\n"},  // form feed
    {0x0085, U"\n"},  // next line
    {0x00A0, U" "},   // no-break space
    {0x00A9, U"(C)"}, // copyright sign
    {0x00AB, U"\""},  // left-pointing double angle quotation mark
    {0x00AD, U""},    // soft hyphen
    {0x00AE, U"(R)"}, // registered sign
    {0x00B4, U"'"},   // acute accent
    {0x00BB, U"\""},  // right-pointing double angle quotation mark
    {0x00C6, U"AE"},  // Latin letters with no decomposition
    {0x00D7, U"x"},   // multiplication sign
    {0x00D8, U"O"},   //
    {0x00DF, U"ss"},  //
    {0x00E6, U"ae"},  //
    {0x00F7, U"/"},   // division sign
    {0x00F8, U"o"},   //
    {0x0110, U"D"},   //
    {0x0111, U"d"},   //
    {0x0131, U"i"},   //
    {0x0141, U"L"},   //
    {0x0142, U"l"},   //
    {0x0152, U"OE"},  //
    {0x0153, U"oe"},  //
    {0x02B9, U"'"},   // modifier letter prime
    {0x02BA, U"\""},  // modifier letter double prime
    {0x02BB, U"'"},   // modifier letter turned comma
    {0x02BC, U"'"},   // modifier letter apostrophe
    {0x02C6, U"^"},   // modifier letter circumflex accent
    {0x02C8, U"'"},   // modifier letter vertical line
    {0x02DC, U"~"},   // small tilde
    {0x034F, U""},    // combining grapheme joiner
    {0x1680, U" "},   // ogham space mark
    {0x180E, U""},    // Mongolian vowel separator
    {0x2000, U" "},   // en quad ... hair space
    {0x2001, U" "},   //
    {0x2002, U" "},   //
    {0x2003, U" "},   //
    {0x2004, U" "},   //
    {0x2005, U" "},   //
    {0x2006, U" "},   //
    {0x2007, U" "},   //
    {0x2008, U" "},   //
    {0x2009, U" "},   // thin space
    {0x200A, U" "},   //
    {0x200B, U""},    // zero width space
    {0x200E, U""},    // left-to-right mark
    {0x200F, U""},    // right-to-left mark
    {0x2010, U"-"},   // hyphen
    {0x2011, U"-"},   // non-breaking hyphen
    {0x2012, U"-"},   // figure dash
    {0x2013, U"-"},   // en dash
    {0x2014, U"-"},   // em dash
    {0x2015, U"-"},   // horizontal bar
    {0x2018, U"'"},   // left single quotation mark
    {0x2019, U"'"},   // right single quotation mark
    {0x201A, U"'"},   // single low-9 quotation mark
    {0x201B, U"'"},   // single high-reversed-9 quotation mark
    {0x201C, U"\""},  // left double quotation mark
    {0x201D, U"\""},  // right double quotation mark
    {0x201E, U"\""},  // double low-9 quotation mark
    {0x201F, U"\""},  // double high-reversed-9 quotation mark
    {0x2022, U"*"},   // bullet
    {0x2023, U"*"},   // triangular bullet
    {0x2026, U"..."}, // horizontal ellipsis
    {0x2028, U"\n"},  // line separator
    {0x2029, U"\n"},  // paragraph separator
    {0x202A, U""},    // left-to-right embedding ... right-to-left override
    {0x202B, U""},    //
    {0x202C, U""},    //
    {0x202D, U""},    //
    {0x202E, U""},    //
    {0x202F, U" "},   // narrow no-break space
    {0x2032, U"'"},   // prime
    {0x2033, U"\""},  // double prime
    {0x2035, U"'"},   // reversed prime
    {0x2036, U"\""},  // reversed double prime
    {0x2039, U"'"},   // single left-pointing angle quotation mark
    {0x203A, U"'"},   // single right-pointing angle quotation mark
    {0x2043, U"-"},   // hyphen bullet
    {0x2044, U"/"},   // fraction slash
    {0x205F, U" "},   // medium mathematical space
    {0x2060, U""},    // word joiner
    {0x2061, U""},    // invisible function application ... invisible plus
    {0x2062, U""},    //
    {0x2063, U""},    //
    {0x2064, U""},    //
    {0x2066, U""},    // left-to-right isolate ... pop directional isolate
    {0x2067, U""},    //
    {0x2068, U""},    //
    {0x2069, U""},    //
    {0x2190, U"<-"},  // leftwards arrow
    {0x2192, U"->"},  // rightwards arrow
    {0x2194, U"<->"}, // left right arrow
    {0x21D0, U"<="},  // leftwards double arrow
    {0x21D2, U"=>"},  // rightwards double arrow
    {0x21D4, U"<=>"}, // left right double arrow
    {0x2212, U"-"},   // minus sign
    {0x2215, U"/"},   // division slash
    {0x2216, U"\\"},  // set minus
    {0x2217, U"*"},   // asterisk operator
    {0x2219, U"*"},   // bullet operator
    {0x2223, U"|"},   // divides
    {0x2236, U":"},   // ratio
    {0x223C, U"~"},   // tilde operator
    {0x2264, U"<="},  // less-than or equal to
    {0x2265, U">="},  // greater-than or equal to
    {0x25AA, U"*"},   // black small square
    {0x25CF, U"*"},   // black circle
    {0x25E6, U"*"},   // white bullet
    {0x3000, U" "},   // ideographic space
    {0xFE0E, U""},    // variation selectors 15 and 16 (text, emoji)
    {0xFE0F, U""},    //
    {0xFEFF, U""},    // zero width no-break space, the byte-order mark
};

inline const Plain* plain(char32_t c) {
    auto p = std::lower_bound(std::begin(PLAIN), std::end(PLAIN), c,
                              [](const Plain& entry, char32_t v) { return entry.c < v; });
    return p != std::end(PLAIN) && p->c == c ? p : nullptr;
}

// What stands at t[i] with its plain form: out and its length in t.
inline bool plain_form(const std::u32string& t, std::size_t i, std::u32string& out,
                       std::size_t& length) {
    char32_t c = t[i];
    length = 1;
    if (c >= 0x0D66 && c <= 0x0D6F) { // Malayalam digits
        out = std::u32string(1, U'0' + (c - 0x0D66));
        return true;
    }
    if (c == U'\r' && (i + 1 == t.size() || t[i + 1] != U'\n')) { // a line break of its own
        out = U"\n";
        return true;
    }
    if (const Plain* p = plain(c)) {
        out = p->text;
        return true;
    }
    return false;
}

// The dot reph, the old spelling of the chillu of ra: that chillu. (The
// chillus spelled as a consonant, virama and ZWJ are left as they are: the
// font writes them, and decode gives them for what the ZWJ key types.)
inline bool dot_reph(char32_t c, const Table& table, std::u32string& out) {
    constexpr char32_t DOT_REPH = 0x0D4E, CHILLU_RR = 0x0D7C;
    if (c != DOT_REPH || !table.letter.contains(CHILLU_RR)) return false;
    out = std::u32string(1, CHILLU_RR);
    return true;
}

// A character the font cannot write whose compatibility decomposition,
// without its accents, it can.
template <class Writable>
bool compatible(char32_t c, const Writable& writable, std::u32string& out) {
    out.clear();
    for (char32_t d : nfkd(std::u32string(1, c))) {
        if (d >= 0x0300 && d <= 0x036F) continue; // combining diacritical marks
        if (writable(d) && d >= 32 && d <= 126) {
            out += d;
        } else if (const Plain* p = plain(d)) {
            out += p->text;
        } else {
            return false;
        }
    }
    return !out.empty();
}

} // namespace tolu::text::fold
