// SPDX-License-Identifier: GPL-3.0-or-later
// When the window system fails the program (the X server ends, or another
// client destroys the window, so that the next request is refused), Xlib
// ends the process at once. This lets the host run its own last words first,
// in the thread that noticed, outside any signal handler.
#pragma once

namespace tolu::sdl {

// fn is given what happened and must not return. Call after SDL video is up;
// does nothing unless SDL runs on X11.
void on_lost_display(void (*fn)(const char* what));

} // namespace tolu::sdl
