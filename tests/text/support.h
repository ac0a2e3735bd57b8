// SPDX-License-Identifier: GPL-3.0-or-later
// The font the text tests convert with: the repository's font source; what
// the tests expect of the chillus (chillus.h) and of folding, written here on
// their own.
#pragma once

#include "chillus.h"
#include "text.h"

#include <string>
#include <vector>

namespace tolu::text::test {

inline const Table& table() {
    static const Table t = read_table(TOLU_FONT_SOURCE);
    return t;
}

inline std::vector<int> with_chillus(const std::vector<int>& page) {
    return with_chillus(page, table());
}

// The glyphs a document draws, by their names in the font ("ka virama"),
// spaces as "space", tabs as "tab", line breaks as "|".
inline std::string glyph_names(const std::string& tlu) {
    std::string out;
    for (int g : page(tlu, table())) {
        out += out.empty() ? "" : " ";
        out += g == -SPACE       ? "space"
               : g == -TAB       ? "tab"
               : g == -LINEBREAK ? "|"
               : g < 0           ? "?"
                                 : table().font.glyphs[static_cast<std::size_t>(g)].name;
    }
    return out;
}

// The Malayalam letters of a text (no digits, no fractions), with the joiners.
inline std::u32string letters(const std::u32string& t) {
    std::u32string out;
    for (char32_t c : t)
        if ((c >= 0x0D00 && c <= 0x0D7F && !(c >= 0x0D58 && c <= 0x0D5E) &&
             !(c >= 0x0D66 && c <= 0x0D79)) ||
            c == U'\u200C' || c == U'\u200D')
            out += c;
    return out;
}

// The letters of NFC text as the table of --fold reads its older spellings:
// two e signs on a consonant are ai; a vowel and a sign that the font writes
// as one letter are that letter; a sign typed before a consonant (with
// nothing before it that takes it) is that consonant's; ൿ is ക്‍, the dot
// reph ർ; the older chillus are chillus.
inline std::u32string as_folding_reads(const std::u32string& nfc_text) {
    auto consonant = [](char32_t c) { return c >= 0x0D15 && c <= 0x0D39; };
    const std::u32string t = newer_chillus(nfc_text);
    static const std::u32string pairs = U"ആഅാഈഇൗഊഉൗഓഒാഔഒൗഐെഎ";
    std::u32string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t c = t[i], next = i + 1 < t.size() ? t[i + 1] : 0;
        bool taken = i > 0 && (consonant(t[i - 1]) || t[i - 1] == U'\u25CC');
        if (c == U'െ' && next == U'െ' && taken) {
            out += U'ൈ';
            ++i;
            continue;
        }
        bool paired = false;
        for (std::size_t p = 0; p < pairs.size() && !(c == U'െ' && taken); p += 3)
            if (c == pairs[p + 1] && next == pairs[p + 2]) {
                out += pairs[p];
                ++i;
                paired = true;
                break;
            }
        if (paired) continue;
        // a sign typed before its consonant
        std::size_t k = i + 1; // the consonant
        std::u32string sign(1, c);
        if (c == U'െ' && next == U'െ') sign = U"ൈ", k = i + 2;
        bool before = !taken && (c == U'െ' || c == U'േ' || c == U'ൈ') && k < t.size() &&
                      consonant(t[k]) &&
                      !(k + 2 < t.size() && t[k + 1] == U'്' && consonant(t[k + 2]));
        if (before) {
            std::size_t end = k + 1;
            char32_t after = end < t.size() ? t[end] : 0;
            if (after == U'ാ' && sign == U"െ") sign = U"ൊ", ++end;
            if (after == U'ാ' && sign == U"േ") sign = U"ോ", ++end;
            if (after == U'ൗ' && sign == U"െ") sign = U"ൌ", ++end;
            out += t[k];
            out += sign;
            i = end - 1;
            continue;
        }
        if (c == U'ൿ')
            out += U"ക്\u200D";
        else if (c == U'ൔ')
            out += U"മ്\u200D";
        else if (c == U'ൕ')
            out += U"യ്\u200D";
        else if (c == U'ൖ')
            out += U"ഴ്\u200D";
        else if (c == U'ൎ')
            out += U'ർ';
        else
            out += c;
    }
    return letters(out);
}

} // namespace tolu::text::test
