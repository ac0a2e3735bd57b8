/*
 * Runs keys through the whole editor: letters are stored and leave run at -1, while Esc and y make
 * it return 1.
 */
#include "harness.h"

#include "buffer/buffer.h"
#include "editor/screen.h"

#include <gtest/gtest.h>

using namespace tolu;
using tolu::test::Editor;

TEST(Smoke, TypingStoresKeysAndMovesThePen) {
    Editor ed;
    EXPECT_EQ(ed.run("ab"), -1);
    EXPECT_EQ(bufsize, 2);
    EXPECT_EQ(scr.curx, 5 + 2 * 10);
    EXPECT_EQ(ed.run("<Esc>y"), 1);
}
