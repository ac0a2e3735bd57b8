// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the source form, so that parse(to_source(f)) gives f again.
#include "font.h"

#include <cstdio>

namespace tolu::font {

// Writes a Font as text that parse reads back. to_source puts out the glyphs with their rows, then
// a key line for each code, then the composes, and looks up names by glyph number for the last
// two. A font from from_binary has no names, so name_glyphs has to run on it first.
std::string format_unicode(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        char hex[16];
        // The first code point gets "U+" and later ones a bare "+", and four digits at least are
        // written because the parser takes no fewer. An empty text gives an empty string, so
        // callers leave the word out.
        std::snprintf(hex, sizeof hex, "%s%04X", out.empty() ? "U+" : "+",
                      static_cast<unsigned>(c));
        out += hex;
    }
    return out;
}

std::string utf8(const std::u32string& text) {
    std::string out;
    for (char32_t c : text) {
        auto u = static_cast<unsigned>(c);
        auto byte = [&out](unsigned b) { out.push_back(static_cast<char>(b)); };
        if (u < 0x80) {
            byte(u);
        } else if (u < 0x800) {
            byte(0xC0 | u >> 6);
            byte(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            // The top 4 bits, then two groups of 6: U+0D15 becomes E0 B4 95.
            byte(0xE0 | u >> 12);
            byte(0x80 | (u >> 6 & 0x3F));
            byte(0x80 | (u & 0x3F));
        } else {
            byte(0xF0 | u >> 18);
            byte(0x80 | (u >> 12 & 0x3F));
            byte(0x80 | (u >> 6 & 0x3F));
            byte(0x80 | (u & 0x3F));
        }
    }
    return out;
}

// Matches glyphs by number, not by shape, so names must come from a font with the same numbering.
// Widths, rows and keys stay as they are. Without a names font, glyph 7 becomes "g007" and the
// composes are left alone.
void name_glyphs(Font& font, const Font* names) {
    for (int n = 0; n < NGLYPHS; ++n) {
        Glyph& g = font.glyphs[static_cast<std::size_t>(n)];
        if (names) {
            g.name = names->glyphs[static_cast<std::size_t>(n)].name;
            g.unicode = names->glyphs[static_cast<std::size_t>(n)].unicode;
        } else {
            char name[8];
            std::snprintf(name, sizeof name, "g%03d", n);
            g.name = name;
        }
    }
    if (names) font.composes = names->composes;
}

std::string to_source(const Font& font) {
    std::string out = "# TOLU bitmap font, written by tolu-font decode.\n"
                      "# The format is described at the top of fonts/tolu-font.txt.\n";
    for (int n = 0; n < NGLYPHS; ++n) {
        const Glyph& g = font.glyphs[static_cast<std::size_t>(n)];
        out += "\n";
        // Combining marks and joiners would not show alone in a comment.
        if (!g.unicode.empty() && g.unicode[0] >= 0x0D05 && g.unicode[0] < 0x0D3E)
            out += "# " + utf8(g.unicode) + "\n";
        out += "glyph " + std::to_string(n) + " " + g.name;
        if (!g.unicode.empty()) out += " " + format_unicode(g.unicode);
        out += " width " + std::to_string(g.width) + "\n";
        for (std::uint16_t row : g.rows) {
            out += "|";
            // Stops at the width, beyond which parse accepts no ink. A width of 0 gives "||",
            // which parse reads as a blank row.
            for (int col = 0; col < g.width; ++col) out += (row & (0x8000u >> col)) ? '#' : '.';
            out += "|\n";
        }
    }
    out += "\n# The keyboard: for each character code, its English and its Malayalam glyph.\n";
    for (int code = FIRSTCODE; code <= LASTCODE; ++code) {
        const Key& k = font.key(code);
        std::string en = font.glyphs[static_cast<std::size_t>(k.en)].name;
        // Pads short names so the Malayalam column lines up; longer names are not cut, as that
        // would break the lookup on reading.
        if (en.size() < 13) en.resize(13, ' ');
        out += "key " + std::string(code < 100 ? " " : "") + std::to_string(code) + " " + en + " " +
               font.glyphs[static_cast<std::size_t>(k.ml)].name + "\n";
    }
    if (!font.composes.empty()) out += "\n";
    for (const Compose& c : font.composes) {
        out += "compose " + format_unicode(c.unicode);
        // CLUSTER is -1 and must be caught before it is used as an index.
        for (int g : c.glyphs)
            out += " " + (g == CLUSTER ? std::string("*")
                                       : font.glyphs[static_cast<std::size_t>(g)].name);
        out += "\n";
    }
    return out;
}

} // namespace tolu::font
