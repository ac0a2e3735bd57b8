// SPDX-License-Identifier: GPL-3.0-or-later
// The document buffer: insertion, deletion and the script at a position.
#include "harness.h"

#include "buffer/buffer.h"
#include "files/filec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace tolu;
using tolu::test::Editor;

namespace {

// Tests intobuf(), which edits the text at the cursor, and getlan(), which tells the script in
// force at a position. Each test starts its own Editor, fills the buffer directly with put(),
// calls the function and checks the result or the buffer globals. Most cases are rows of a table
// run through one parameterised test.
struct Edit {
    const char* name;
    std::string before;
    int cursor;
    int key;
    std::string after;
    int cursorafter;
};

// A failing case names itself.
void PrintTo(const Edit& c, std::ostream* os) {
    *os << c.name;
}

class Intobuf : public ::testing::TestWithParam<Edit> {};

// Key 8 deletes the byte before the cursor; the other keys insert their low byte, so 0x141 stores
// 0x41, 'A'.
const Edit edits[] = {
    {"InsertIntoEmpty", "", 0, 'a', "a", 1},
    {"InsertInMiddle", "ac", 1, 'b', "abc", 2},
    {"InsertAtStart", "bc", 0, 'a', "abc", 1},
    {"InsertAtEnd", "ab", 2, 'c', "abc", 3},
    {"InsertMarker", "ab", 1, 2, "a\002b", 2},
    {"InsertStoresTheLowByte", "", 0, 0x141, "A", 1},
    {"DeleteInMiddle", "abc", 2, 8, "ac", 1},
    {"DeleteLast", "abc", 3, 8, "ab", 2},
    {"DeleteFirst", "abc", 1, 8, "bc", 0},
    {"DeleteAtStartChangesNothing", "abc", 0, 8, "abc", 0},
};

} // namespace

TEST_P(Intobuf, EditsAtTheCursorAndMarksTheDocumentChanged) {
    Editor ed;
    const Edit& e = GetParam();
    Editor::put(e.before, e.cursor);
    // Set to 1 first, so that the 0 checked below can only come from intobuf().
    f.saved = 1;
    intobuf(e.key);
    EXPECT_EQ(Editor::text(), e.after);
    EXPECT_EQ(buff[bufsize], 0);
    EXPECT_EQ(bufc, e.cursorafter);
    EXPECT_EQ(f.saved, 0); // also when nothing could be deleted
}

INSTANTIATE_TEST_SUITE_P(Cases, Intobuf, ::testing::ValuesIn(edits),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(Intobuf, FullTextRefusesAnInsertionButStillDeletes) {
    Editor ed;
    Editor::put(std::string(MAXTEXT, 'a'), 5);
    intobuf('x');
    EXPECT_EQ(bufsize, MAXTEXT);
    EXPECT_EQ(bufc, 5);
    EXPECT_EQ(buff[MAXTEXT], 0);
    EXPECT_EQ(Editor::text(), std::string(MAXTEXT, 'a'));
    // Deletes index 4 and moves the cursor there from 5, which is why the next 'x' lands in
    // buff[4].
    intobuf(8);
    EXPECT_EQ(bufsize, MAXTEXT - 1);
    intobuf('x');
    EXPECT_EQ(bufsize, MAXTEXT);
    EXPECT_EQ(buff[4], 'x');
    EXPECT_EQ(buff[MAXTEXT], 0);
}

namespace {

// A text, a position in it and the script expected there: 1 is Malayalam, the script at the start,
// and 0 is English. Each byte 2 before the position switches between them.
struct Script {
    std::string text;
    int bufno;
    int lan;
};

void PrintTo(const Script& c, std::ostream* os) {
    *os << "getlan(" << c.bufno << ") of \"";
    for (char ch : c.text) *os << (ch == 2 ? std::string("\\x02") : std::string(1, ch));
    *os << "\"";
}

class Getlan : public ::testing::TestWithParam<Script> {};

// Markers followed by 'b' or 'c' are written in octal because a \x escape would take those letters
// as further hex digits.
const Script scripts[] = {
    {"", 0, 1},
    {"abc", 3, 1},
    {"\x02x", 0, 1},
    {"\x02x", 1, 0},
    {"\x02x", 2, 0},
    {"a\002b\002c", 1, 1},
    {"a\002b\002c", 2, 0}, // 'b' is English
    {"a\002b\002c", 3, 0}, // a marker at bufno itself does not count
    {"a\002b\002c", 4, 1}, // 'c' is Malayalam again
    {"a\002b\002c", 5, 1},
    {"\x02\x02\x02", 3, 0},
    {"\x02", 50, 0}, // beyond the end: only the text's markers count
    {"\x02", -1, 1},
};

} // namespace

TEST_P(Getlan, CountsTheMarkersBeforeThePosition) {
    Editor ed;
    const Script& s = GetParam();
    Editor::put(s.text, 0);
    EXPECT_EQ(getlan(s.bufno), s.lan);
}

INSTANTIATE_TEST_SUITE_P(Cases, Getlan, ::testing::ValuesIn(scripts));

TEST(Getlan, StopsAtTheTerminator) {
    Editor ed;
    Editor::put("\002a", 0);
    // Three leftovers, an odd number, make a wrong count visible: the one real marker gives 0,
    // while all four would give 1.
    buff[3] = 2; // left over beyond the end of the text
    buff[4] = 2;
    buff[5] = 2;
    EXPECT_EQ(getlan(6), 0);
}
