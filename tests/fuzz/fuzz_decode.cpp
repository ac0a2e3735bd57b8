// SPDX-License-Identifier: GPL-3.0-or-later
// .tlu to Unicode: any bytes decode, into NFC UTF-8, with every byte that is
// not text listed; a document (text bytes, at most MAXTEXT of them) encodes
// again, and decodes to the same text.
#include "fuzz.h"
#include "text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace tolu;

namespace {
bool text_byte(unsigned char b) {
    return b == tolu::MARKER || b == tolu::TAB || b == tolu::LINEBREAK || (b >= 32 && b <= 126);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const text::Table table = text::read_table(TOLU_FONT_SOURCE_FILE);
    std::string_view tlu(reinterpret_cast<const char*>(data), size);
    text::Decoded d = text::decode(tlu, table);

    std::size_t bad = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (text_byte(data[i])) continue;
        if (bad >= d.bad.size() || d.bad[bad].offset != i || d.bad[bad].value != data[i])
            fuzz::finding("a byte that is not text is not listed", std::to_string(i));
        ++bad;
    }
    if (bad != d.bad.size()) fuzz::finding("a text byte is listed as not text");
    if (text::to_utf8(text::from_utf8(d.text)) != d.text) fuzz::finding("not UTF-8");
    if (text::nfc(d.text) != d.text) fuzz::finding("not NFC", d.text);

    // Not a document: a byte that is not text, or more than a document holds.
    if (!d.bad.empty() || size > static_cast<std::size_t>(tolu::MAXTEXT)) return 0;
    try {
        text::Encoded e = text::encode(d.text, table);
        text::Decoded again = text::decode(e.tlu, table);
        if (again.text != d.text) fuzz::finding("decode, encode, decode changed the text", d.text);
    } catch (const text::Refused& r) {
        // every document has a text that encode takes back (fuzz_page: as the same page)
        fuzz::finding("encode refused what decode wrote", d.text + "\n" + r.what());
    }
    return 0;
}
