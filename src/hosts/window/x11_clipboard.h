// SPDX-License-Identifier: GPL-3.0-or-later
// The clipboard's text with all its bytes, for the window: SDL hands the X
// clipboard's text over as a C string, which ends at the first NUL and says
// nothing of the rest.
#pragma once

#include <optional>
#include <string>

namespace tolu::sdl {

// The bytes that the owner of the X clipboard gives as UTF-8 text, when
// another client owns it and gives them within a second in one piece; none
// otherwise (not X11, the window's own copy, no owner, a text handed over in
// parts).
std::optional<std::string> clipboard_bytes();

} // namespace tolu::sdl
