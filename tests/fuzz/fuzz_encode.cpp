// Unicode to .tlu: any bytes, taken as UTF-8, are either refused or encoded
// into a document that decodes back to the same text in NFC (CR LF read as
// LF); with --replace nothing is refused. Folding changes nothing in text
// that is taken as it is, refuses only what has no plain form, and writes a
// document whose text encodes strictly to the same document.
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
        std::string want = lf(text::nfc(std::string(utf8)));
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
    } catch (const text::Refused& refused) {
        if (taken) fuzz::finding("folding refused text that is taken as it is", refused.message);
        if (refused.kind == text::Refused::Kind::ambiguous)
            fuzz::finding("folding refused text as ambiguous", refused.message);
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
