// SPDX-License-Identifier: GPL-3.0-or-later
// The compile and decode commands.
#include "font.h"

namespace tolu::font {

// Turns the font source into its two binary files, or those back into source, with a single
// write_files call at the end, so an Error thrown before it leaves nothing written.
void compile(const std::string& source, const std::string& fnt, const std::string& ref) {
    Font font = read_source(source);
    write_files({{fnt, fnt_bytes(font)}, {ref, ref_bytes(font)}});
}

void decode(const std::string& fnt, const std::string& ref, const std::string& source,
            const std::string& names_source) {
    Font font = from_binary(read_input_file(fnt), read_input_file(ref), fnt, ref);
    // Must come before to_source, since from_binary leaves the names empty.
    if (names_source.empty()) {
        name_glyphs(font, nullptr);
    } else {
        Font names = read_source(names_source);
        name_glyphs(font, &names);
    }
    write_files({{source, to_source(font)}});
}

} // namespace tolu::font
