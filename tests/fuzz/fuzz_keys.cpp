// SPDX-License-Identifier: GPL-3.0-or-later
// Keys: each input byte is a key or a command for the editor on the real
// font, checked after every step against the model of the text and the
// model's page (every pixel), and at the end also against a fresh layout.
//
//   00h..5Dh  the character key 33 + byte (its glyph depends on the script)
//   5Eh..     Space, Tab, Enter, Backspace, F5, the arrows, Ctrl+A, then F1
//             with a key, Esc answered N, and the file commands on documents
//             "a" and "b" in a folder of the run's own
//   F0h..FFh  the next step 32, 64 .. 512 times, checked in full at the end
#include "check.h"
#include "fuzz.h"

#include <cstddef>
#include <cstdint>
#include <string>

using tolu::test::Editor;
using tolu::test::Font;
using tolu::test::Session;

namespace {

const char* const keys[] = {"<Space>", "<Tab>",   "<Enter>", "<BS>",   "<F5>",
                            "<Left>",  "<Right>", "<Up>",    "<Down>", "<C-a>"};
constexpr int NKEYS = sizeof keys / sizeof keys[0];
constexpr int NCOMMANDS = 9;
constexpr int MOST_KEYS = 20000; // an input's keys, so that every run stays short

std::string command(Session& s, int n) {
    switch (n) {
    case 0:
        return s.help();
    case 1:
        return s.exit_declined();
    case 2:
        return s.save();
    case 3:
        return s.saveas("a");
    case 4:
        return s.saveas("b");
    case 5:
        return s.open("a");
    case 6:
        return s.open("b");
    case 7:
        return s.open("c"); // never saved: the error box
    default:
        return s.close();
    }
}

// One step: a key, or a command. full: check the page too.
std::string step(Session& s, std::uint8_t b, bool full) {
    if (b < 94) {
        char c = static_cast<char>(33 + b);
        return s.press(c == '<' ? "<lt>" : std::string(1, c), full);
    }
    int n = (b - 94) % (NKEYS + NCOMMANDS);
    if (n < NKEYS) return s.press(keys[n], full);
    return command(s, n - NKEYS);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tolu::fuzz::quiet_stdout();
    tolu::fuzz::temp_in_memory();
    Editor ed(Font::real);
    Session s(ed);
    s.fresh_layouts(false);
    for (std::size_t i = 0; i < size && s.presses() < MOST_KEYS; ++i) {
        std::string wrong;
        if (data[i] >= 0xF0 && i + 1 < size) {
            int times = 32 * (data[i] - 0xEF);
            ++i;
            for (int t = 0; t < times && wrong.empty() && s.presses() < MOST_KEYS; ++t)
                wrong = step(s, data[i] >= 0xF0 ? 0 : data[i], false);
            if (wrong.empty()) wrong = s.verify();
        } else {
            wrong = step(s, data[i] >= 0xF0 ? 0 : data[i], true);
        }
        if (!wrong.empty()) tolu::fuzz::finding(wrong, "keys: " + s.keys());
    }
    if (std::string wrong = s.verify_fresh(); !wrong.empty())
        tolu::fuzz::finding(wrong, "keys: " + s.keys());
    return 0;
}
