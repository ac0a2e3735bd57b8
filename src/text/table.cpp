// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion table, read from the font: which key draws which Malayalam
// glyph, what each glyph stands for, and how the compose lines spell the
// characters that have no glyph of their own.
#include "script.h"
#include "text.h"

#include <algorithm>

namespace tolu::text {

Table::Table(const font::Font& source) : font(source) {
    for (int code = tolu::FIRSTCODE; code <= tolu::LASTCODE; ++code) {
        int g = font.key(code).ml;
        // Zero marks a glyph no key draws, and the lowest code wins when several keys draw the
        // same glyph. A key that gives the same glyph in both layouts is passed over, so it alone
        // does not make a glyph keyed.
        if (!shared(code) && glyph_key[static_cast<std::size_t>(g)] == 0)
            glyph_key[static_cast<std::size_t>(g)] = code;
    }
    auto keyed = [this](int g) { return g >= 0 && glyph_key[static_cast<std::size_t>(g)] != 0; };
    for (int g = 0; g < tolu::NGLYPHS; ++g) {
        const std::u32string& u = unicode(g);
        if (!keyed(g)) continue;
        if (u.size() == 1) {
            // Of two glyphs for one character the lower glyph number is kept, as try_emplace does
            // not overwrite.
            letter.try_emplace(u[0], g);
            if (is_virama(u[0]) && virama < 0) virama = g;
        } else if (u.size() == 2 && is_virama(u[0]) && is_consonant(u[1]) && ra_sign < 0) {
            // A glyph for virama and consonant together gives both the sign and, from its second
            // character, the consonant it stands for.
            ra_sign = g;
            ra = u[1];
        }
    }
    for (const auto& [c, g] : letter)
        if (is_vowel_sign(c)) sign[c] = is_left(c) ? Around{{g}, {}} : Around{{}, {g}};
    for (const font::Compose& compose : font.composes) {
        // A character with a keyed glyph of its own needs no compose line.
        if (compose.unicode.size() != 1 || letter.contains(compose.unicode[0])) continue;
        const std::vector<int>& glyphs = compose.glyphs;
        // One glyph that cannot be typed rules out the whole line; CLUSTER is only a placeholder.
        if (!std::all_of(glyphs.begin(), glyphs.end(),
                         [&](int g) { return g == font::CLUSTER || keyed(g); }))
            continue;
        auto star = std::find(glyphs.begin(), glyphs.end(), font::CLUSTER);
        char32_t c = compose.unicode[0];
        if (star == glyphs.end())
            spelled.try_emplace(c, glyphs);
        else if (std::count(glyphs.begin(), glyphs.end(), font::CLUSTER) == 1)
            sign.try_emplace(c, Around{{glyphs.begin(), star}, {star + 1, glyphs.end()}});
    }
}

bool Table::shared(int code) const {
    return font.key(code).ml == font.key(code).en;
}

bool Table::consonant(int glyph) const {
    const std::u32string& u = unicode(glyph);
    return u.size() == 1 && is_consonant(u[0]);
}

bool Table::prebase(int glyph) const {
    const std::u32string& u = unicode(glyph);
    return u.size() == 1 && is_left(u[0]);
}

// The index is not checked, so callers must rule out negative glyphs first.
const std::u32string& Table::unicode(int glyph) const {
    return font.glyphs[static_cast<std::size_t>(glyph)].unicode;
}

Table read_table(const std::string& font_source) {
    return Table(font::read_source(font_source));
}

} // namespace tolu::text
