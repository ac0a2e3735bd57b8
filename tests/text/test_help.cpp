// SPDX-License-Identifier: GPL-3.0-or-later
// HELP.TLU, made at build time from docs/help.txt: it reads back as the text,
// and the editor shows every line of it without wrapping, a page of 35 lines
// at a time, each page under its own heading.
#include "support.h"

#include <gtest/gtest.h>

#include <iostream>

namespace tolu::text {
namespace {

using test::table;

// The editor's page: the pen starts at x 5, a glyph advances its width + 2,
// a space 5, a tab 30; a glyph fits while x + width <= 630.
constexpr int LEFT = 5, RIGHT = 630, SPACE_WIDTH = 5, TAB_WIDTH = 30, PAGE_LINES = 35;

TEST(Help, ReadsBackAsTheText) {
    std::string text = font::read_file(TOLU_HELP_TEXT);
    Decoded d = decode(font::read_file(TOLU_HELP_TLU), table());
    EXPECT_TRUE(d.bad.empty());
    EXPECT_EQ(d.text, nfc(text));
}

TEST(Help, NoLineWrapsOnThePage) {
    std::string tlu = font::read_file(TOLU_HELP_TLU);
    const font::Font& f = table().font;
    bool malayalam = true;
    int line = 1, x = LEFT, widest = 0, widest_line = 0;
    for (char ch : tlu) {
        auto b = static_cast<unsigned char>(ch);
        int right = x;
        if (b == MARKER) {
            malayalam = !malayalam;
            continue;
        } else if (b == LINEBREAK) {
            ++line;
            x = LEFT;
            continue;
        } else if (b == SPACE || b == TAB) {
            right = x + (b == SPACE ? SPACE_WIDTH : TAB_WIDTH);
            x = right;
        } else {
            const font::Key& key = f.key(b);
            int width = f.glyphs[static_cast<std::size_t>(malayalam ? key.ml : key.en)].width;
            right = x + width;
            x = right + 2;
        }
        ASSERT_LE(right, RIGHT) << "line " << line << " of " << TOLU_HELP_TEXT << " wraps";
        if (right > widest) {
            widest = right;
            widest_line = line;
        }
    }
    std::cout << "widest line: " << widest_line << ", to x " << widest << " of " << RIGHT << "\n";
}

TEST(Help, EveryPageStartsWithAHeading) {
    std::string text = font::read_file(TOLU_HELP_TEXT);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.size() % PAGE_LINES, 0u) << "a page is " << PAGE_LINES << " lines";
    for (std::size_t i = 0; i < lines.size(); i += PAGE_LINES)
        EXPECT_FALSE(lines[i].empty()) << "page " << 1 + i / PAGE_LINES << " has no heading";
}

} // namespace
} // namespace tolu::text
