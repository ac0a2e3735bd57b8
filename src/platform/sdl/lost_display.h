// When the window system goes away under the program (the X server ends),
// Xlib ends the process at once. This lets the host run its own last words
// first, in the thread that noticed, outside any signal handler.
#pragma once

namespace tolu::sdl {

// fn must not return. Call after SDL video is up; does nothing unless SDL
// runs on X11.
void on_lost_display(void (*fn)());

} // namespace tolu::sdl
