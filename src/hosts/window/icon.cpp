// SPDX-License-Identifier: GPL-3.0-or-later
#include "icon.h"

#include <SDL.h>

namespace tolu::sdl {

void set_window_icon(SDL_Window* window) {
    if (!window || ICON_SIZE <= 0) return;
    // The surface only borrows the pixels; SDL copies them for the window.
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(ICON_RGBA), ICON_SIZE,
                                           ICON_SIZE, 32, 4 * ICON_SIZE, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace tolu::sdl
