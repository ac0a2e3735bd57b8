// SPDX-License-Identifier: GPL-3.0-or-later
// The TOLU bitmap font in memory, its source form (tolu-font.txt) and its
// binary form (qzxmal1.fnt: 159 records of 22 bytes; qzxmal1.ref: 94
// records of 4 bytes).
#pragma once

#include "format.h"
#include "io/output.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tolu::font {

// The file layout's facts (NGLYPHS, NREFS, FIRSTCODE, LASTCODE, GLYPHROWS,
// MAXWIDTH, FALLBACK, CURSOR, GLYPHBYTES, FNTBYTES, REFBYTES) are the
// editor's own, in files/format.h.

struct Glyph {
    std::string name;
    std::u32string unicode; // what a Malayalam glyph stands for; may be empty
    int width = 0;
    std::array<std::uint16_t, GLYPHROWS> rows{}; // bit 15 is column 0

    bool ink(int row, int column) const {
        return column >= 0 && column < 16 && ((rows[row] >> (15 - column)) & 1) != 0;
    }
};

// The glyphs drawn for one character code.
struct Key {
    int en = 0;
    int ml = 0;
};

// In a compose sequence: the consonant (or conjunct) the other glyphs stand
// around, written "*" in the source.
constexpr int CLUSTER = -1;

// A character with no glyph of its own, written as a sequence of glyphs.
struct Compose {
    std::u32string unicode;
    std::vector<int> glyphs;
};

struct Font {
    std::array<Glyph, NGLYPHS> glyphs;
    std::array<Key, NREFS> keys; // keys[i] is character code 33 + i
    std::vector<Compose> composes;

    const Key& key(int code) const { return keys[static_cast<std::size_t>(code - FIRSTCODE)]; }
};

// What went wrong, and where: the tools' one error type (io/output.h).
using io::Error;

// Source form. parse() checks everything and throws Error naming the line.
Font parse(std::string_view text, const std::string& file);
Font read_source(const std::string& path);
std::string to_source(const Font& font);

// Binary form.
std::string fnt_bytes(const Font& font);
std::string ref_bytes(const Font& font);
// Glyphs and keys from the two files; names are left empty (see name_glyphs).
Font from_binary(std::string_view fnt, std::string_view ref, const std::string& fnt_name,
                 const std::string& ref_name);
// Gives every glyph the name and Unicode of the same glyph in names (and takes
// its composes), or, with no names font, g000..g158.
void name_glyphs(Font& font, const Font* names);

// Files: read whole, up to MAX_READ (a longer one is refused, see io/output.h);
// written completely, or none of them.
constexpr std::size_t MAX_READ = std::size_t{1} << 20; // 40 times the font's source
std::string read_input_file(const std::string& path);
using io::read_file;
using io::write_files;

// The sub-commands that make files from files.
void compile(const std::string& source, const std::string& fnt, const std::string& ref);
void decode(const std::string& fnt, const std::string& ref, const std::string& source,
            const std::string& names_source);

// Text helpers shared by the parser and the writer.
std::string format_unicode(const std::u32string& text); // "U+0D4D+0D30"
std::string utf8(const std::u32string& text);

} // namespace tolu::font
