// SPDX-License-Identifier: GPL-3.0-or-later
// Unicode to .tlu: any bytes, taken as UTF-8, are either refused or encoded
// into a document that decodes back to the same text in NFC (CR LF read as
// LF, the older spelling of a chillu as the chillu); with --replace nothing is
// refused. Folding changes nothing in text that is taken as it is, writes a
// document that reads back as exactly the text it folded to, and one whose
// text encodes strictly to the same document.
#include "../text/chillus.h"
#include "fuzz.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tolu;

namespace {
std::string lf(std::string s) {
    for (std::size_t at; (at = s.find("\r\n")) != std::string::npos;) s.erase(at, 1);
    return s;
}
// Dotted circles are no letters: folding leaves out those that no sign needs.
std::string without_circles(std::string s) {
    const std::string circle = "\u25CC";
    for (std::size_t at; (at = s.find(circle)) != std::string::npos;) s.erase(at, circle.size());
    return s;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const text::Table table = text::read_table(TOLU_FONT_SOURCE_FILE);
    std::string_view utf8(reinterpret_cast<const char*>(data), size);
    std::string strict;
    bool taken = false;
    try {
        text::Encoded e = text::encode(utf8, table);
        if (e.tlu.size() > tolu::MAXTEXT) fuzz::finding("longer than the editor holds");
        text::Decoded d = text::decode(e.tlu, table);
        if (!d.bad.empty()) fuzz::finding("encode wrote a byte that is not text");
        std::string want = text::test::newer_chillus(lf(text::nfc(std::string(utf8))));
        if (d.text != want) fuzz::finding("encode then decode changed the text", want);
        strict = e.tlu;
        taken = true;
    } catch (const text::Refused&) {
    }
    text::Options fold;
    fold.fold = true;
    try {
        text::Encoded f = text::encode(utf8, table, fold);
        if (taken && (f.tlu != strict || f.folded != 0))
            fuzz::finding("folding changed text that is taken as it is");
        std::string back = text::decode(f.tlu, table).text;
        if (text::encode(back, table).tlu != f.tlu)
            fuzz::finding("the folded document's text encodes to another document", back);
        std::string folded = lf(text::to_utf8(text::folded_text(utf8, table)));
        if (without_circles(back) != without_circles(folded))
            fuzz::finding("the folded document reads back as other text than it folded to",
                          folded + "\n" + back);
    } catch (const text::Refused& refused) {
        if (taken) fuzz::finding("folding refused text that is taken as it is", refused.message);
    }
    try {
        text::Encoded r = text::encode(utf8, table, true);
        if (!text::decode(r.tlu, table).bad.empty())
            fuzz::finding("encode --replace wrote a byte that is not text");
    } catch (const text::Refused& refused) {
        // only a text too long for the editor is refused then
        if (refused.message.find("9999") == std::string::npos)
            fuzz::finding("encode --replace refused", refused.message);
    }
    return 0;
}
