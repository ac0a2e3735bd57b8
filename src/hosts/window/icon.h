// SPDX-License-Identifier: GPL-3.0-or-later
// The window's own icon: the program's icon drawn at build time (icon_pixels;
// no icon when the build had no rsvg-convert to draw it).
#pragma once

struct SDL_Window;

namespace tolu::sdl {

// ICON_SIZE x ICON_SIZE pixels of four bytes, R G B A, row by row; 0 when
// there is none.
extern const int ICON_SIZE;
extern const unsigned char ICON_RGBA[];

// Gives the window its icon (for X11, _NET_WM_ICON), when there is one.
void set_window_icon(SDL_Window* window);

} // namespace tolu::sdl
