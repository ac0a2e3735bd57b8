// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the screen as the editor draws them, for the tests to look at.
#pragma once

namespace tolu::test {

// A rectangle of pixels, corners included; the whole 640 x 480 screen unless
// given.
struct Rect {
    int left = 0;
    int top = 0;
    int right = 639;
    int bottom = 479;
};

constexpr Rect TITLE_BAR{2, 2, 638, 15};
constexpr Rect MENU_BAR{2, 17, 637, 31};
constexpr Rect TEXT_AREA{2, 33, 637, 462};
constexpr Rect STATUS_BAR{2, 464, 638, 478};
constexpr Rect NAME_FIELD{15, 467, 120, 476};    // the document's name
constexpr Rect SCRIPT_LABEL{550, 464, 638, 478}; // which script is in force

} // namespace tolu::test
