// SPDX-License-Identifier: GPL-3.0-or-later
// Screenshots written by tolu-script, read back as colour indices.
#pragma once

#include "areas.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tolu::e2e {

constexpr int SHOT_WIDTH = 640;
constexpr int SHOT_HEIGHT = 480;

// A rectangle of pixels, both corners included (as the graphics kernel's bar).
using Rect = tolu::test::Rect;

class Shot {
  public:
    Shot() : px_(SHOT_WIDTH * SHOT_HEIGHT, 0) {}

    // The colour index 0..15 at (x, y); -1 outside the screen.
    int pixel(int x, int y) const;
    // How many pixels of r have this colour.
    int count(int colour, Rect r = {}) const;
    // How many pixels of r differ from other's.
    int differences(const Shot& other, Rect r = {}) const;
    bool same(const Shot& other, Rect r = {}) const { return differences(other, r) == 0; }
    // r as text, one character a pixel: the colour index in hex ('.' for 0),
    // for failure messages.
    std::string text(Rect r) const;

    std::vector<std::uint8_t>& pixels() { return px_; }

  private:
    std::vector<std::uint8_t> px_;
};

// Reads a shot; throws std::runtime_error unless the file is a 640 x 480
// palette PNG with the 16 VGA colours.
Shot load_shot(const std::filesystem::path& path);

} // namespace tolu::e2e
