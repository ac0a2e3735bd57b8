// SPDX-License-Identifier: GPL-3.0-or-later
// Entering the 640 x 480 16-colour graphics mode and returning to text mode.
#pragma once

#include <cstdint>

namespace tolu {

extern std::int16_t maxX; // largest x of the graphics screen (639)
extern std::int16_t maxY; // largest y (479)

void graph16c();

class graph256c {
  public:
    void returntext();
};

extern graph256c c;
extern graph256c g;

} // namespace tolu
