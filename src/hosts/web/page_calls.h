// SPDX-License-Identifier: GPL-3.0-or-later
// What the page asks of the program besides keys (page_calls.cpp): the font
// table of the converter, read at its first use (a paste, a copy, an upload)
// rather than before the first frame.
#pragma once

#include "text.h"

namespace tolu::web {

// The converter's table from the font source shipped with the page; null
// (and a line on the console) when it cannot be read.
const text::Table* converter();

} // namespace tolu::web
