// SPDX-License-Identifier: GPL-3.0-or-later
// shot_compare: compares a window capture (an X window dump, XWD) with the
// 640 x 480 screenshot the headless host writes (an 8-bit palette PNG whose
// index is the colour). The capture holds the picture scaled by a whole
// number s, centred; every s x s block must be one VGA colour, and the
// window black around it.
//
//   shot_compare CAPTURE.xwd EXPECTED.png [CAPTURE.png]
//
// Exit status 0 when equal pixel for pixel, 1 when not, 2 when a file cannot
// be read. The optional third file receives the capture scaled back.
#include "io/png.h"
#include "machine/host.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using tolu::host::HEIGHT;
using tolu::host::WIDTH;

// Pixels lie row after row with no padding, so pixel (x, y) is rgb[y * width + x], whatever row
// length or channel layout the dump used.
struct Capture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB per pixel
};

// The value is built from shifts, so the result doesn't depend on the byte order of the machine
// running the tool.
std::uint32_t be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8. A zero mask gives 0;
// without the test for it the loop would never end.
int shift_of(std::uint32_t mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

// Scales one channel to 0..255 whatever its width. With mask 0xF800 the shift is 11 and max is 31,
// so a stored 31 becomes 255 and 16 becomes 131; an 8-bit channel comes out unchanged. An empty
// mask yields 0 instead of a division by zero.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    std::uint32_t v = (pixel & mask) >> shift_of(mask);
    std::uint32_t max = mask >> shift_of(mask);
    return max ? v * 255 / max : 0;
}

// Reads a ZPixmap TrueColor dump of 24 or 32 bits per pixel.
std::string read_xwd(const std::string& path, Capture& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot open " + path;
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), {});
    if (b.size() < 100) return path + ": too short for an XWD header";
    // Header fields are 32-bit big-endian words counted from 0. The highest one read is 19, ending
    // at byte 80, within the 100 bytes required above.
    auto field = [&](int i) { return be32(&b[static_cast<std::size_t>(i) * 4]); };
    const std::uint32_t header = field(0), version = field(1), format = field(2);
    const std::uint32_t width = field(4), height = field(5), byte_order = field(7);
    const std::uint32_t bpp = field(11), line = field(12), visual = field(13);
    const std::uint32_t rmask = field(14), gmask = field(15), bmask = field(16);
    const std::uint32_t ncolors = field(19);
    if (version != 7) return path + ": not an XWD version 7 file";
    if (format != 2) return path + ": not a ZPixmap dump";
    if (visual != 4 && visual != 5) return path + ": not a TrueColor dump";
    if (bpp != 24 && bpp != 32) return path + ": " + std::to_string(bpp) + " bits per pixel";
    // The pixels follow the header, whose stated size includes the window name, and a colour table
    // of 12 bytes per entry.
    const std::size_t start = std::size_t{header} + std::size_t{ncolors} * 12;
    // A row may be longer than its pixels because of padding, so rows are stepped by line and not
    // by width.
    if (b.size() < start + std::size_t{line} * height || line < width * (bpp / 8))
        return path + ": image data cut short";
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    out.rgb.resize(std::size_t{width} * height);
    const std::size_t bytes = bpp / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = &b[start + std::size_t{y} * line];
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = row + x * bytes;
            std::uint32_t v = 0;
            // Puts the least significant byte first whichever way the dump stores it. For bytes 00
            // 12 34 56 with a nonzero byte_order, i = 0 takes 56 and the result is 0x00123456.
            for (std::size_t i = 0; i < bytes; ++i)
                v |= std::uint32_t{p[byte_order == 0 ? i : bytes - 1 - i]} << (8 * i);
            out.rgb[std::size_t{y} * width + x] =
                (channel(v, rmask) << 16) | (channel(v, gmask) << 8) | channel(v, bmask);
        }
    }
    // An empty string means success. Every failure returns before out is touched.
    return {};
}

// Only an exact match counts; a colour even slightly off gives -1.
int vga_index(std::uint32_t rgb) {
    const std::uint32_t* p = std::find(tolu::host::vga_palette, tolu::host::vga_palette + 16, rgb);
    return p == tolu::host::vga_palette + 16 ? -1 : static_cast<int>(p - tolu::host::vga_palette);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: shot_compare CAPTURE.xwd EXPECTED.png [CAPTURE.png]\n", stderr);
        return 2;
    }
    Capture cap;
    if (std::string why = read_xwd(argv[1], cap); !why.empty()) {
        std::fprintf(stderr, "shot_compare: %s\n", why.c_str());
        return 2;
    }
    tolu::io::png::Image want;
    if (std::string why = tolu::io::png::read(argv[2], want); !why.empty()) {
        std::fprintf(stderr, "shot_compare: %s\n", why.c_str());
        return 2;
    }
    // Pixels are compared as palette indices, so an image without a palette can't serve as the
    // reference.
    if (want.width != WIDTH || want.height != HEIGHT || want.palette.empty()) {
        std::fprintf(stderr, "shot_compare: %s: not a %dx%d palette image\n", argv[2], WIDTH,
                     HEIGHT);
        return 2;
    }
    // The largest whole scale that fits both ways. An empty capture gives 0 and is rejected below.
    const int s = std::min(cap.width / WIDTH, cap.height / HEIGHT);
    if (s < 1) {
        std::fprintf(stderr, "shot_compare: %s: %dx%d is smaller than the picture\n", argv[1],
                     cap.width, cap.height);
        return 2;
    }
    // A 1300 x 980 window has s = 2 and the picture at (10, 10). An odd leftover pixel falls to
    // the right or bottom. Since s fits both ways, neither offset is negative and every block lies
    // inside the capture.
    const int x0 = (cap.width - WIDTH * s) / 2, y0 = (cap.height - HEIGHT * s) / 2;

    std::vector<std::uint8_t> got(static_cast<std::size_t>(WIDTH) * HEIGHT);
    long differ = 0, blurred = 0, foreign = 0;
    // The box starts inside out, so the first differing pixel sets all four sides.
    int left = WIDTH, right = -1, top = HEIGHT, bottom = -1;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            auto at = [&](int dx, int dy) {
                return cap
                    .rgb[static_cast<std::size_t>(y0 + y * s + dy) * cap.width + x0 + x * s + dx];
            };
            // The block's top left pixel stands for the whole block in the comparison;
            // disagreement within the block is counted separately as blurred.
            const std::uint32_t c = at(0, 0);
            bool uniform = true;
            for (int dy = 0; dy < s; ++dy)
                for (int dx = 0; dx < s; ++dx) uniform = uniform && at(dx, dy) == c;
            blurred += !uniform;
            const int idx = vga_index(c);
            foreign += idx < 0;
            // A foreign colour's -1 is stored as 15 to stay a valid index. The comparison below
            // uses idx itself, so this can't hide a mismatch.
            got[static_cast<std::size_t>(y) * WIDTH + x] = static_cast<std::uint8_t>(idx & 15);
            const int w = want.pixels[static_cast<std::size_t>(y) * WIDTH + x];
            if (idx != w) {
                if (differ == 0)
                    std::printf("first difference at (%d, %d): window 0x%06X, expected colour %d\n",
                                x, y, c, w);
                ++differ;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    }
    // Written before the verdict, so the image is there to look at when the comparison fails. A
    // failed write is reported but leaves the exit status alone.
    if (argc == 4) {
        std::string why = tolu::io::png::write_indexed(argv[3], WIDTH, HEIGHT, got.data(),
                                                       tolu::host::vga_palette, 16);
        if (!why.empty()) std::fprintf(stderr, "shot_compare: %s\n", why.c_str());
    }
    long border = 0;
    for (int y = 0; y < cap.height; ++y)
        for (int x = 0; x < cap.width; ++x)
            if ((x < x0 || x >= x0 + WIDTH * s || y < y0 || y >= y0 + HEIGHT * s) &&
                cap.rgb[static_cast<std::size_t>(y) * cap.width + x] != 0)
                ++border;
    if (blurred) std::printf("%ld picture pixels are not one colour at scale %d\n", blurred, s);
    if (border) std::printf("%ld pixels around the picture are not black\n", border);
    if (foreign) std::printf("%ld pixels are not VGA colours\n", foreign);
    if (differ) {
        std::printf("%ld of %d pixels differ, within x %d..%d, y %d..%d\n", differ, WIDTH * HEIGHT,
                    left, right, top, bottom);
        return 1;
    }
    // Blurred blocks and a border that isn't black fail even when every index matches. Foreign
    // colours need no test here: their -1 equals no palette index, so they already count in
    // differ.
    if (blurred || border) return 1;
    std::printf("equal: %dx%d window, scale %d, picture at (%d, %d)\n", cap.width, cap.height, s,
                x0, y0);
    return 0;
}
