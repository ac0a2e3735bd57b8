// SPDX-License-Identifier: GPL-3.0-or-later
// Any document survives Copy then Paste: the bytes, taken as a document,
// decode to text that encode takes, strictly and folding (as the editor's
// paste does, which folds nothing decode writes), back to a document that
// draws the same glyphs in the same order (but for a chillu typed as
// consonant, virama, ZWJ, which comes back as the chillu's own glyph); that
// text is what the new document decodes to. Encode's replace mode finds
// nothing to replace in it.
#include "../text/chillus.h"
#include "fuzz.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tolu;

namespace {

// Only the bytes a document holds: the others decode to U+FFFD, which no
// document draws.
std::string document(const std::uint8_t* data, std::size_t size) {
    std::string doc;
    for (std::size_t i = 0; i < size && doc.size() < tolu::MAXTEXT; ++i) {
        unsigned b = data[i];
        if (b == tolu::MARKER || b == tolu::TAB || b == tolu::LINEBREAK ||
            (b >= tolu::SPACE && b <= tolu::LASTCODE))
            doc += static_cast<char>(b);
        else if (b >= 128) // most bytes stand for key codes
            doc += static_cast<char>(tolu::FIRSTCODE + b % (tolu::LASTCODE - tolu::FIRSTCODE + 1));
    }
    return doc;
}

std::string shown(const std::vector<int>& page) {
    std::string out;
    for (int g : page) out += std::to_string(g) + " ";
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const text::Table table = text::read_table(TOLU_FONT_SOURCE_FILE);
    const std::string doc = document(data, size);
    const text::Decoded d = text::decode(doc, table);
    if (!d.bad.empty()) fuzz::finding("a document's byte is not text");
    const std::vector<int> page = text::test::with_chillus(text::page(doc, table), table);
    for (bool fold : {false, true})
        for (bool replace : {false, true}) {
            text::Options options;
            options.fold = fold;
            options.replace = replace;
            text::Encoded e;
            try {
                e = text::encode(d.text, table, options);
            } catch (const text::Refused& r) {
                fuzz::finding(std::string("encode refused what decode wrote") +
                                  (fold ? " (folding)" : "") + (replace ? " (replacing)" : ""),
                              d.text + "\n" + r.what());
            }
            if (e.replaced_count != 0) fuzz::finding("replaced a character decode wrote", d.text);
            if (e.folded != 0) fuzz::finding("folded a character decode wrote", d.text);
            if (text::page(e.tlu, table) != page)
                fuzz::finding("another page",
                              d.text + "\n" + shown(page) + "\n" + shown(text::page(e.tlu, table)));
            if (text::decode(e.tlu, table).text != d.text)
                fuzz::finding("the new document decodes to other text", d.text);
        }
    return 0;
}
