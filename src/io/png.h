// SPDX-License-Identifier: GPL-3.0-or-later
// PNG files: palette images (one colour index per pixel) and RGB images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolu::io::png {

struct Image {
    int width = 0;
    int height = 0;
    // Palette images: one index per pixel, palette holds 0xRRGGBB entries.
    // RGB images: three bytes per pixel, palette empty.
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
};

// PNG images encoded in memory (throw io::Error on an encoder failure).
// Grey: one byte per pixel, 0 black to 255 white, written with `bits` bits per
// pixel (1 or 8; with 1, a pixel is white when its byte is 128 or more).
std::string encode_grey(int width, int height, const std::uint8_t* pixels, int bits = 8);
// Palette: one index per pixel; palette entries are 0xRRGGBB.
std::string encode_indexed(int width, int height, const std::uint8_t* pixels,
                           const std::uint32_t* palette, int colours);

// Writes an 8-bit palette PNG, completely or not at all (a device or a pipe
// directly, see io::Output; a FIFO that nobody reads is not waited on).
// Returns an empty string, or what went wrong.
std::string write_indexed(const std::string& path, int width, int height,
                          const std::uint8_t* pixels, const std::uint32_t* palette, int colours);
// Reads a PNG. Palette images keep their indices; everything else is turned
// into 8-bit RGB.
std::string read(const std::string& path, Image& out);

} // namespace tolu::io::png
