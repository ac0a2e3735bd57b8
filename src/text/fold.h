// SPDX-License-Identifier: GPL-3.0-or-later
// Folding: characters the font cannot write that have a plain form it can,
// for encode --fold and the editor's paste. Typographic punctuation and
// spaces become their ASCII forms, invisible format characters go, Malayalam
// digits become digits and its fraction signs fractions, signs a reader
// knows by a word become that word (° deg, € EUR), superscripts keep their
// meaning with a caret (x² is x^2), and what Unicode's compatibility
// decomposition makes plain (fullwidth letters, ligatures, fractions,
// accented Latin letters without their accents). The old spellings of
// Malayalam letters that read as one letter are folded by encode itself (see
// folded in encode.cpp). Nothing the font can write is folded as a
// character: text that encode takes as it is (all that decode writes) is left
// alone.
#pragma once

#include "script.h"
#include "text.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace tolu::text::fold {

struct Plain {
    char32_t c;
    const char32_t* text; // what is written instead ("" : nothing)
    // a word for a sign (° as deg): kept apart from a letter or digit beside it
    bool word = false;
};

// Sorted by character.
inline constexpr Plain PLAIN[] = {
    {0x000B, U"\n"},          // line tabulation
    {0x000C, U"\n"},          // form feed
    {0x0085, U"\n"},          // next line
    {0x00A0, U" "},           // no-break space
    {0x00A3, U"GBP", true},   // pound sign
    {0x00A9, U"(C)"},         // copyright sign
    {0x00AB, U"\""},          // left-pointing double angle quotation mark
    {0x00AD, U""},            // soft hyphen
    {0x00AE, U"(R)"},         // registered sign
    {0x00B0, U"deg", true},   // degree sign
    {0x00B4, U"'"},           // acute accent
    {0x00B7, U"*"},           // middle dot, a bullet or a product as the bullet is
    {0x00BB, U"\""},          // right-pointing double angle quotation mark
    {0x00C6, U"AE"},          // Latin letters with no decomposition
    {0x00D7, U"x"},           // multiplication sign
    {0x00D8, U"O"},           //
    {0x00DF, U"ss"},          //
    {0x00E6, U"ae"},          //
    {0x00F7, U"/"},           // division sign
    {0x00F8, U"o"},           //
    {0x0110, U"D"},           //
    {0x0111, U"d"},           //
    {0x0131, U"i"},           //
    {0x0141, U"L"},           //
    {0x0142, U"l"},           //
    {0x0152, U"OE"},          //
    {0x0153, U"oe"},          //
    {0x02B9, U"'"},           // modifier letter prime
    {0x02BA, U"\""},          // modifier letter double prime
    {0x02BB, U"'"},           // modifier letter turned comma
    {0x02BC, U"'"},           // modifier letter apostrophe
    {0x02C6, U"^"},           // modifier letter circumflex accent
    {0x02C8, U"'"},           // modifier letter vertical line
    {0x02DC, U"~"},           // small tilde
    {0x034F, U""},            // combining grapheme joiner
    {0x03C0, U"pi", true},    // Greek small letter pi
    {0x0D58, U"1/160"},       // Malayalam fractions
    {0x0D59, U"1/40"},        //
    {0x0D5A, U"3/80"},        //
    {0x0D5B, U"1/20"},        //
    {0x0D5C, U"1/10"},        //
    {0x0D5D, U"3/20"},        //
    {0x0D5E, U"1/5"},         //
    {0x0D73, U"1/4"},         //
    {0x0D74, U"1/2"},         //
    {0x0D75, U"3/4"},         //
    {0x0D76, U"1/16"},        //
    {0x0D77, U"1/8"},         //
    {0x0D78, U"3/16"},        //
    {0x1680, U" "},           // ogham space mark
    {0x180E, U""},            // Mongolian vowel separator
    {0x2000, U" "},           // en quad ... hair space
    {0x2001, U" "},           //
    {0x2002, U" "},           //
    {0x2003, U" "},           //
    {0x2004, U" "},           //
    {0x2005, U" "},           //
    {0x2006, U" "},           //
    {0x2007, U" "},           //
    {0x2008, U" "},           //
    {0x2009, U" "},           // thin space
    {0x200A, U" "},           //
    {0x200B, U""},            // zero width space
    {0x200E, U""},            // left-to-right mark
    {0x200F, U""},            // right-to-left mark
    {0x2010, U"-"},           // hyphen
    {0x2011, U"-"},           // non-breaking hyphen
    {0x2012, U"-"},           // figure dash
    {0x2013, U"-"},           // en dash
    {0x2014, U"-"},           // em dash
    {0x2015, U"-"},           // horizontal bar
    {0x2018, U"'"},           // left single quotation mark
    {0x2019, U"'"},           // right single quotation mark
    {0x201A, U"'"},           // single low-9 quotation mark
    {0x201B, U"'"},           // single high-reversed-9 quotation mark
    {0x201C, U"\""},          // left double quotation mark
    {0x201D, U"\""},          // right double quotation mark
    {0x201E, U"\""},          // double low-9 quotation mark
    {0x201F, U"\""},          // double high-reversed-9 quotation mark
    {0x2022, U"*"},           // bullet
    {0x2023, U"*"},           // triangular bullet
    {0x2026, U"..."},         // horizontal ellipsis
    {0x2028, U"\n"},          // line separator
    {0x2029, U"\n"},          // paragraph separator
    {0x202A, U""},            // left-to-right embedding ... right-to-left override
    {0x202B, U""},            //
    {0x202C, U""},            //
    {0x202D, U""},            //
    {0x202E, U""},            //
    {0x202F, U" "},           // narrow no-break space
    {0x2032, U"'"},           // prime
    {0x2033, U"\""},          // double prime
    {0x2035, U"'"},           // reversed prime
    {0x2036, U"\""},          // reversed double prime
    {0x2039, U"'"},           // single left-pointing angle quotation mark
    {0x203A, U"'"},           // single right-pointing angle quotation mark
    {0x2043, U"-"},           // hyphen bullet
    {0x2044, U"/"},           // fraction slash
    {0x205F, U" "},           // medium mathematical space
    {0x2060, U""},            // word joiner
    {0x2061, U""},            // invisible function application ... invisible plus
    {0x2062, U""},            //
    {0x2063, U""},            //
    {0x2064, U""},            //
    {0x2066, U""},            // left-to-right isolate ... pop directional isolate
    {0x2067, U""},            //
    {0x2068, U""},            //
    {0x2069, U""},            //
    {0x20AC, U"EUR", true},   // euro sign
    {0x20B9, U"Rs.", true},   // Indian rupee sign
    {0x2103, U"deg C", true}, // degree Celsius, degree Fahrenheit
    {0x2109, U"deg F", true}, //
    {0x2190, U"<-"},          // leftwards arrow
    {0x2192, U"->"},          // rightwards arrow
    {0x2194, U"<->"},         // left right arrow
    {0x21D0, U"<="},          // leftwards double arrow
    {0x21D2, U"=>"},          // rightwards double arrow
    {0x21D4, U"<=>"},         // left right double arrow
    {0x2212, U"-"},           // minus sign
    {0x2215, U"/"},           // division slash
    {0x2216, U"\\"},          // set minus
    {0x2217, U"*"},           // asterisk operator
    {0x2219, U"*"},           // bullet operator
    {0x2223, U"|"},           // divides
    {0x2236, U":"},           // ratio
    {0x223C, U"~"},           // tilde operator
    {0x2264, U"<="},          // less-than or equal to
    {0x2265, U">="},          // greater-than or equal to
    {0x22C5, U"*"},           // dot operator
    {0x25AA, U"*"},           // black small square
    {0x25CF, U"*"},           // black circle
    {0x25E6, U"*"},           // white bullet
    {0x3000, U" "},           // ideographic space
    {0x3378, U"dm^2"},        // squares of units with a superscript power
    {0x3379, U"dm^3"},        //
    {0x339F, U"mm^2"},        //
    {0x33A0, U"cm^2"},        //
    {0x33A1, U"m^2"},         //
    {0x33A2, U"km^2"},        //
    {0x33A3, U"mm^3"},        //
    {0x33A4, U"cm^3"},        //
    {0x33A5, U"m^3"},         //
    {0x33A6, U"km^3"},        //
    {0x33A8, U"m/s^2"},       //
    {0x33AF, U"rad/s^2"},     //
    {0xFE0E, U""},            // variation selectors 15 and 16 (text, emoji)
    {0xFE0F, U""},            //
    {0xFEFF, U""},            // zero width no-break space, the byte-order mark
    {0xFFFD, U"?"}, // replacement character (in the text, not for bytes that are no UTF-8)
};

static_assert(std::is_sorted(std::begin(PLAIN), std::end(PLAIN),
                             [](const Plain& a, const Plain& b) { return a.c < b.c; }));

inline const Plain* plain(char32_t c) {
    auto p = std::lower_bound(std::begin(PLAIN), std::end(PLAIN), c,
                              [](const Plain& entry, char32_t v) { return entry.c < v; });
    return p != std::end(PLAIN) && p->c == c ? p : nullptr;
}

// A superscript digit, sign or letter of a power: the character it raises.
inline char32_t superscript(char32_t c) {
    switch (c) {
    case 0x00B9:
        return U'1';
    case 0x00B2:
        return U'2';
    case 0x00B3:
        return U'3';
    case 0x2070:
        return U'0';
    case 0x2071:
        return U'i';
    case 0x207A:
        return U'+';
    case 0x207B:
        return U'-';
    case 0x207C:
        return U'=';
    case 0x207D:
        return U'(';
    case 0x207E:
        return U')';
    case 0x207F:
        return U'n';
    default:
        return c >= 0x2074 && c <= 0x2079 ? U'4' + (c - 0x2074) : 0;
    }
}

// A fraction sign (½, the Malayalam fractions): written apart from a digit
// before it, so that 1½ is 1 1/2, not 11/2.
inline bool fraction(char32_t c) {
    return (c >= 0x00BC && c <= 0x00BE) || (c >= 0x2150 && c <= 0x215F) || c == 0x2189 ||
           (c >= 0x0D58 && c <= 0x0D5E) || (c >= 0x0D73 && c <= 0x0D78);
}

// What stands at t[i] with its plain form: out and its length in t (a run
// of superscripts is one power: x¹⁰ is x^10, x⁽ⁿ⁺¹⁾ x^(n+1), x⁻¹ x^-1, and
// x²ʸ x^(2y) would be no power of its own, so a run of more than one
// character that is no number is put in brackets).
inline bool plain_form(const std::u32string& t, std::size_t i, std::u32string& out,
                       std::size_t& length, bool& word) {
    char32_t c = t[i];
    length = 1;
    word = false;
    if (c >= 0x0D66 && c <= 0x0D6F) { // Malayalam digits
        out = std::u32string(1, U'0' + (c - 0x0D66));
        return true;
    }
    if (c == U'\r' && (i + 1 == t.size() || t[i + 1] != U'\n')) { // a line break of its own
        out = U"\n";
        return true;
    }
    if (superscript(c)) {
        std::u32string power;
        for (length = 0; i + length < t.size() && superscript(t[i + length]); ++length)
            power += superscript(t[i + length]);
        std::size_t digits = power[0] == U'-' ? 1 : 0;
        bool number = digits < power.size() &&
                      std::all_of(power.begin() + static_cast<std::ptrdiff_t>(digits), power.end(),
                                  [](char32_t d) { return d >= U'0' && d <= U'9'; });
        bool bracketed = power.front() == U'(' && power.back() == U')';
        out = power.size() == 1 || number || bracketed ? U"^" + power : U"^(" + power + U")";
        return true;
    }
    if (const Plain* p = plain(c)) {
        out = p->text;
        word = p->word;
        return true;
    }
    return false;
}

// The dot reph, the old spelling of the chillu of ra: that chillu.
inline bool dot_reph(char32_t c, const Table& table, std::u32string& out) {
    constexpr char32_t DOT_REPH = 0x0D4E, CHILLU_RR = 0x0D7C;
    if (c != DOT_REPH || !table.letter.contains(CHILLU_RR)) return false;
    out = std::u32string(1, CHILLU_RR);
    return true;
}

// A chillu the font has no glyph for (ൿ, and the chillus of ma, ya and llla
// of old texts): its older spelling, consonant, virama, ZWJ, which the font
// writes.
inline bool chillu_spelled(char32_t c, const Table& table, std::u32string& out) {
    if (c == 0) return false; // (the consonants without a chillu have 0)
    for (char32_t consonant = 0x0D15; consonant <= 0x0D39; ++consonant) {
        if (chillu_of(consonant) != c) continue;
        if (!table.letter.contains(consonant) || !table.letter.contains(U'\u0D4D') ||
            !table.letter.contains(U'\u200D'))
            return false;
        out = {consonant, U'\u0D4D', U'\u200D'};
        return true;
    }
    return false;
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
