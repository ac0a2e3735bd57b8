// SPDX-License-Identifier: GPL-3.0-or-later
// At most once an interval: for a question a loop asks far more often than
// its answer can change, such as the print loop's test for a waiting key,
// which comes every two bytes sent to the printer.
#pragma once

#include <chrono>

namespace tolu::host {

class Throttle {
  public:
    using Clock = std::chrono::steady_clock;
    explicit Throttle(Clock::duration every) : every_(every) {}

    // True when the last true is at least the interval ago (or there was
    // none), and the interval starts again.
    bool due() {
        const Clock::time_point now = Clock::now();
        if (now - last_ < every_ && last_ != Clock::time_point{}) return false;
        last_ = now;
        return true;
    }

  private:
    Clock::duration every_;
    Clock::time_point last_{};
};

// How often the hosts look for a key or a signal while the editor is busy
// (printing): an Esc is seen within this, and the looking costs nothing
// beside the work.
constexpr std::chrono::milliseconds BUSY_LOOK{1};

} // namespace tolu::host
