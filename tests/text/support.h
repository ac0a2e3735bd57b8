// The font the text tests convert with: the repository's font source.
#pragma once

#include "text.h"

namespace tolu::text::test {

inline const Table& table() {
    static const Table t = read_table(TOLU_FONT_SOURCE);
    return t;
}

} // namespace tolu::text::test
