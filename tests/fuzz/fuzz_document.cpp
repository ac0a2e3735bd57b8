// SPDX-License-Identifier: GPL-3.0-or-later
// Documents: the input is a .tlu file. It is opened with F3 (and taken or
// refused), then put in the buffer as it is, whatever it holds, and edited
// there: moves through the pages, typing, Backspace and a script switch, each
// checked against the model of the text and the model's page.
#include "check.h"
#include "fuzz.h"

#include "buffer/buffer.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using tolu::test::Editor;
using tolu::test::Font;
using tolu::test::Session;
using tolu::test::split_keys;

namespace {

const std::string edits = "<Down><Down><Down><Right><Right>a<BS><BS><F5>k<Space><Tab><Enter>"
                          "<Left><Left><Left><BS><Up><Up><Right>m<F5><BS><BS><Down><Down>";

std::string repeat(const std::string& key, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += key;
    return s;
}

// The page is checked in full every fourth key and at the end, the text and
// the bookkeeping after every key.
void check(Session& s, const std::vector<std::string>& keys, bool text) {
    int n = 0;
    for (const std::string& key : keys)
        if (std::string wrong = text ? s.press(key, ++n % 4 == 0) : s.press_within_bounds(key);
            !wrong.empty())
            tolu::fuzz::finding(wrong, "keys: " + s.keys());
    if (std::string wrong = text ? s.verify_fresh() : s.verify_bounds(); !wrong.empty())
        tolu::fuzz::finding(wrong, "keys: " + s.keys());
}

bool text_only(const std::string& bytes) {
    for (unsigned char b : bytes)
        if (!(b == 2 || b == 9 || b == 13 || (b >= 32 && b <= 126))) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolu::fuzz::quiet_stdout();
    tolu::fuzz::temp_in_memory();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Editor ed(Font::real);
    Session s(ed);
    s.fresh_layouts(false);
    {
        std::ofstream out("doc.tlu", std::ios::binary);
        out << bytes;
    }
    if (std::string wrong = s.open("doc"); !wrong.empty())
        tolu::fuzz::finding(wrong, "opening the document");
    static const std::vector<std::string> keys =
        split_keys(edits + repeat("<Down>", 40) + edits + repeat("<Up>", 45) + edits);
    check(s, keys, true);

    // Bytes the editor never writes, which Open refuses, put in the buffer
    // all the same: the layout rules say nothing of them, but the editor
    // must stay within its tables and the page.
    if (bytes.size() > static_cast<std::size_t>(tolu::MAXTEXT)) bytes.resize(tolu::MAXTEXT);
    if (text_only(bytes)) return 0;
    s.load(bytes);
    if (std::string wrong = s.verify_bounds(); !wrong.empty())
        tolu::fuzz::finding(wrong, "the document laid out");
    check(s, keys, false);
    return 0;
}
