// SPDX-License-Identifier: GPL-3.0-or-later
// The binary form: little-endian 16-bit words.
//   .fnt  record n (22 bytes): width, then rows 0..9, bit 15 the leftmost pixel
//   .ref  record i (4 bytes):  English glyph, Malayalam glyph of code 33 + i
#include "font.h"

namespace tolu::font {
namespace {

// The low byte goes first whatever the byte order of the machine: 1234h becomes 34h 12h. Bits
// above the 16th are dropped silently.
void put16(std::string& out, unsigned value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// Without the casts a byte of 80h or more would turn negative where char is signed, and spoil the
// high bits. The index is not checked here: the caller makes sure that at + 1 lies inside.
unsigned get16(std::string_view in, std::size_t at) {
    return static_cast<unsigned char>(in[at]) | static_cast<unsigned char>(in[at + 1]) << 8;
}

// A longer file is refused like a shorter one. from_binary() calls this before its first get16(),
// so that the reads stay within the bytes.
void check_size(std::string_view bytes, std::size_t expected, const std::string& name,
                const char* what) {
    if (bytes.size() != expected)
        throw Error(name, 0,
                    "is " + std::to_string(bytes.size()) + " bytes, expected " +
                        std::to_string(expected) + " (" + what + ")");
}

} // namespace

// A glyph's number is not stored, only implied by its place, so the order of the records matters.
// Nothing is checked on the way out.
std::string fnt_bytes(const Font& font) {
    std::string out;
    out.reserve(FNTBYTES);
    for (const Glyph& g : font.glyphs) {
        put16(out, static_cast<unsigned>(g.width));
        for (std::uint16_t row : g.rows) put16(out, row);
    }
    return out;
}

std::string ref_bytes(const Font& font) {
    std::string out;
    out.reserve(REFBYTES);
    for (const Key& k : font.keys) {
        put16(out, static_cast<unsigned>(k.en));
        put16(out, static_cast<unsigned>(k.ml));
    }
    return out;
}

// The first fault throws, so the caller gets a whole font or none.
Font from_binary(std::string_view fnt, std::string_view ref, const std::string& fnt_name,
                 const std::string& ref_name) {
    check_size(fnt, FNTBYTES, fnt_name, "159 glyphs of 22 bytes");
    check_size(ref, REFBYTES, ref_name, "94 entries of 4 bytes");
    Font font;
    for (int n = 0; n < NGLYPHS; ++n) {
        std::size_t at = static_cast<std::size_t>(n) * GLYPHBYTES;
        Glyph& g = font.glyphs[static_cast<std::size_t>(n)];
        g.width = static_cast<int>(get16(fnt, at));
        // This comes before the rows because the width is the shift count below. A width of 0
        // passes, but then every row must be blank.
        if (g.width > MAXWIDTH)
            throw Error(fnt_name, 0,
                        "glyph " + std::to_string(n) + ": width " + std::to_string(g.width) +
                            " is more than 16");
        for (int r = 0; r < GLYPHROWS; ++r) {
            auto row =
                static_cast<std::uint16_t>(get16(fnt, at + 2 + 2 * static_cast<std::size_t>(r)));
            // The mask covers the pixels right of the glyph: for width 5 it is 07FFh, so F800h
            // passes and FC00h is refused.
            if (g.width < MAXWIDTH && (row & (0xFFFFu >> g.width)) != 0)
                throw Error(fnt_name, 0,
                            "glyph " + std::to_string(n) + ": ink beyond its width " +
                                std::to_string(g.width) + " in row " + std::to_string(r));
            g.rows[static_cast<std::size_t>(r)] = row;
        }
    }
    for (int i = 0; i < NREFS; ++i) {
        std::size_t at = static_cast<std::size_t>(i) * 4;
        Key& k = font.keys[static_cast<std::size_t>(i)];
        k.en = static_cast<int>(get16(ref, at));
        k.ml = static_cast<int>(get16(ref, at + 2));
        // The values come from unsigned words and cannot be negative, so the upper bound is
        // enough.
        for (int g : {k.en, k.ml})
            if (g >= NGLYPHS)
                throw Error(ref_name, 0,
                            "code " + std::to_string(FIRSTCODE + i) + " names glyph " +
                                std::to_string(g) + ", outside 0..158");
    }
    return font;
}

} // namespace tolu::font
