// The picture as 32-bit ARGB pixels, the window texture's format.
#pragma once

#include "platform/host.h"

#include <cstddef>
#include <cstdint>

namespace tolu::sdl {

// Writes one 0xFFRRGGBB pixel per frame pixel through the VGA palette; rows
// start pitch bytes apart in out.
void to_argb(const host::Frame& frame, void* out, std::size_t pitch);

} // namespace tolu::sdl
