// SPDX-License-Identifier: GPL-3.0-or-later
#include "shot.h"

#include "io/png.h"
#include "machine/host.h"

#include <algorithm>
#include <stdexcept>

namespace tolu::e2e {
namespace {

// Loads a screenshot as one colour index a pixel, and counts, compares or prints the pixels of a
// rectangle. load_shot checks size and palette before it copies anything. The methods then clip
// their rectangle to the screen, and one that lies wholly outside ends with left past right or top
// past bottom, so that their loops do not run and give 0 or an empty string.
Rect clipped(Rect r) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, SHOT_WIDTH - 1);
    r.bottom = std::min(r.bottom, SHOT_HEIGHT - 1);
    return r;
}

} // namespace

int Shot::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= SHOT_WIDTH || y >= SHOT_HEIGHT) return -1;
    // Rows follow one another from the top: (3, 2) is at 2 * 640 + 3 = 1283.
    return px_[static_cast<std::size_t>(y * SHOT_WIDTH + x)];
}

int Shot::count(int colour, Rect r) const {
    r = clipped(r);
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) n += pixel(x, y) == colour;
    return n;
}

int Shot::differences(const Shot& other, Rect r) const {
    r = clipped(r);
    int n = 0;
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x) n += pixel(x, y) != other.pixel(x, y);
    return n;
}

std::string Shot::text(Rect r) const {
    r = clipped(r);
    std::string s;
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            int c = pixel(x, y);
            // Clipping has ruled out the -1 of pixel, which would index before the digits;
            // load_shot lets in no index above 15.
            s += c == 0 ? '.' : "0123456789abcdef"[c];
        }
        s += '\n';
    }
    return s;
}

Shot load_shot(const std::filesystem::path& path) {
    io::png::Image image;
    std::string why = io::png::read(path.string(), image);
    if (!why.empty()) throw std::runtime_error(why);
    auto bad = [&](const std::string& what) {
        return std::runtime_error(path.string() + ": " + what);
    };
    if (image.width != SHOT_WIDTH || image.height != SHOT_HEIGHT)
        throw bad("is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                  ", not 640 x 480");
    if (image.palette.empty()) throw bad("is not a palette image");
    // The size comes first: std::equal takes its length from the image's palette alone.
    if (image.palette.size() != 16 ||
        !std::equal(image.palette.begin(), image.palette.end(), host::vga_palette))
        throw bad("its palette is not the 16 VGA colours");
    Shot shot;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        if (image.pixels[i] >= 16)
            throw bad("has a pixel of colour " + std::to_string(image.pixels[i]));
        shot.pixels()[i] = image.pixels[i];
    }
    return shot;
}

} // namespace tolu::e2e
