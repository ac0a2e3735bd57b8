// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests expect of the two spellings of a chillu, written on their
// own (the text tests and the fuzz targets share it).
#pragma once

#include "text.h"

#include <string>
#include <vector>

namespace tolu::text::test {

// The chillus of the font, by their consonants.
inline char32_t chillu(char32_t consonant) {
    static const std::u32string consonants = U"ണനരലള", chillus = U"ൺൻർൽൾ";
    std::size_t at = consonants.find(consonant);
    return at == std::u32string::npos ? 0 : chillus[at];
}

// Text with the older spelling of each chillu (consonant, virama, ZWJ) in
// the newer one, the chillu itself, where the consonant ends no conjunct:
// what encode reads and decode writes.
inline std::u32string newer_chillus(const std::u32string& t) {
    std::u32string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::size_t before = i;
        while (before > 0 && t[before - 1] == U'\u200C') --before;
        bool conjunct = before > 0 && t[before - 1] == U'\u0D4D';
        if (chillu(t[i]) && !conjunct && i + 2 < t.size() && t[i + 1] == U'\u0D4D' &&
            t[i + 2] == U'\u200D') {
            out += chillu(t[i]);
            i += 2;
        } else {
            out += t[i];
        }
    }
    return out;
}
inline std::string newer_chillus(const std::string& utf8) {
    return to_utf8(newer_chillus(from_utf8(utf8)));
}

// The page of a document with each chillu spelled consonant, virama, ZWJ
// drawn with the chillu's glyph: what encode writes for its text. (Not
// where the consonant ends a conjunct, after a virama and ZWNJs, nor where a
// sign before it, or the ra sign, makes one letter of them.)
inline std::vector<int> with_chillus(const std::vector<int>& page, const Table& t) {
    auto is = [&](std::size_t i, char32_t c) {
        return i < page.size() && page[i] >= 0 && t.unicode(page[i]) == std::u32string(1, c);
    };
    std::vector<int> out;
    for (std::size_t i = 0; i < page.size(); ++i) {
        std::size_t before = i;
        while (before > 0 && is(before - 1, U'\u200C')) --before;
        bool joined =
            i > 0 && page[i - 1] >= 0 && (t.prebase(page[i - 1]) || page[i - 1] == t.ra_sign);
        char32_t c =
            page[i] >= 0 && t.unicode(page[i]).size() == 1 ? chillu(t.unicode(page[i])[0]) : 0;
        if (c && !joined && !(before > 0 && is(before - 1, U'\u0D4D')) && is(i + 1, U'\u0D4D') &&
            is(i + 2, U'\u200D')) {
            out.push_back(t.letter.at(c));
            i += 2;
        } else {
            out.push_back(page[i]);
        }
    }
    return out;
}

} // namespace tolu::text::test
