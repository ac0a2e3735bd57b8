// SPDX-License-Identifier: GPL-3.0-or-later
// Font files: the input is a glyph file and a reference file of any length
// (the first two bytes tell where the first ends). The editor starts on them
// and types in both scripts over several lines and a scroll, each key checked
// against the model's page with the same glyphs.
#include "check.h"
#include "fuzz.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

using tolu::test::Editor;
using tolu::test::Session;
using tolu::test::split_keys;

namespace {

void write(const std::filesystem::path& path, const std::uint8_t* data, std::size_t n) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

std::string keys() {
    std::string k;
    for (int line = 0; line < 38; ++line) {
        k += line % 3 ? "ahulxA kerala DWF ~!'q" : "<F5>MWT mmii<Tab>";
        if (line % 4 == 0) k += "<Enter>";
    }
    return k + "<Up><Up><Left>ab<BS><F5>c<Enter><Down><Down>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolu::fuzz::quiet_stdout();
    tolu::fuzz::temp_in_memory();
    if (size < 2) return 0;
    std::size_t fnt = (data[0] | (data[1] << 8)) % (size - 1);
    // An empty font or reference file is refused at start (the end-to-end
    // tests have it): there is no editor to type into.
    if (fnt == 0 || size - 2 - fnt == 0) return 0;
    Editor ed([&](const std::filesystem::path& dir) {
        write(dir / "qzxmal1.fnt", data + 2, fnt);
        write(dir / "qzxmal1.ref", data + 2 + fnt, size - 2 - fnt);
    });
    Session s(ed);
    s.fresh_layouts(false);
    // Glyphs too wide for the menu bar wrap its text into the page; the first
    // redraw clears that, and from then on the page must be right.
    s.load("");
    static const std::vector<std::string> script = split_keys(keys());
    // the page is checked at every line end and at the end, the text and
    // the bookkeeping after every key
    for (const std::string& key : script) {
        bool full = key == "<Enter>" || key == "<Up>" || key == "<Down>";
        if (std::string wrong = s.press(key, full); !wrong.empty())
            tolu::fuzz::finding(wrong, "keys: " + s.keys());
    }
    if (std::string wrong = s.verify_fresh(); !wrong.empty())
        tolu::fuzz::finding(wrong, "keys: " + s.keys());
    return 0;
}
