#include "pixels.h"

#include <array>

namespace tolu::sdl {

void to_argb(const host::Frame& frame, void* out, std::size_t pitch) {
    static const std::array<std::uint32_t, 16> lut = [] {
        std::array<std::uint32_t, 16> t{};
        for (int i = 0; i < 16; ++i) t[i] = 0xFF000000u | host::vga_palette[i];
        return t;
    }();
    const std::uint8_t* src = frame.px;
    auto* row = static_cast<unsigned char*>(out);
    for (int y = 0; y < host::HEIGHT; ++y, row += pitch, src += host::WIDTH) {
        auto* dst = reinterpret_cast<std::uint32_t*>(row);
        for (int x = 0; x < host::WIDTH; ++x) dst[x] = lut[src[x] & 15];
    }
}

} // namespace tolu::sdl
