// SPDX-License-Identifier: GPL-3.0-or-later
// The window's icon where the build could not draw one (no rsvg-convert).
#include "icon.h"

namespace tolu::sdl {

const int ICON_SIZE = 0;
const unsigned char ICON_RGBA[] = {0};

} // namespace tolu::sdl
