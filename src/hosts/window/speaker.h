// SPDX-License-Identifier: GPL-3.0-or-later
// The PC speaker: a square-wave tone through SDL audio. The audio device is
// opened on the first tone; without one the tone is silent.
#pragma once

#include <atomic>
#include <cstdint>

namespace tolu::sdl {

class Speaker {
  public:
    Speaker() = default;
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;
    ~Speaker() { close(); }

    // A tone of hz hertz; 0 or less is silence.
    void tone(int hz);
    // Gives the audio device back while silent: an open device keeps a
    // thread waking even when paused. The next tone opens it again.
    void rest();
    void close();

  private:
    static void fill(void* self, std::uint8_t* stream, int len);
    bool ready();

    bool audio_ = false; // SDL audio started
    std::uint32_t device_ = 0;
    bool failed_ = false;
    int rate_ = 48000;
    double phase_ = 0; // audio thread only
    std::atomic<int> hz_{0};
};

} // namespace tolu::sdl
