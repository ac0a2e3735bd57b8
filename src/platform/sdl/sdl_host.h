// The window host: the editor in an SDL window, keys from the keyboard as the
// PC BIOS reports them, the speaker through SDL audio.
#pragma once

#include "platform/host.h"
#include "screen.h"
#include "speaker.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <signal.h>
#include <string>

union SDL_Event;

namespace tolu::sdl {

// The signals that end the process (SIGHUP, SIGINT, SIGQUIT, SIGTERM) are
// taken by a thread of the host's own; the editor's rescue runs in the main
// thread at its next wait, then the process ends as the signal would end it.
// Losing the X server runs the rescue too. One host per process.
class SdlHost final : public host::Host {
  public:
    // Blocks the ending signals: make the host before any other thread.
    // data: the folder of the installed program's fonts and help ("": none).
    explicit SdlHost(std::string data = {});

    std::string open_display() override;
    void close_display() override;
    host::Key read_key(const host::Frame& frame) override;
    bool key_waiting(const host::Frame& frame) override;
    void speaker(int hz) override;
    void pause(const host::Frame& frame, unsigned ms) override;
    [[noreturn]] void terminate(int status) override;
    std::string datadir() override { return data_; }

    // Closes the window and the audio and stops SDL.
    void shutdown();

  private:
    void handle(const SDL_Event& e, const host::Frame& frame);
    // Ends the process when an ending signal has come.
    void check_signal();
    void push(host::Key k);
    void present(const host::Frame& frame);
    host::Key console_key();

    // The watcher thread hands a signal over; it wakes the event loop only
    // while there is one.
    void watch_signals(sigset_t set);
    std::atomic<int> pending_signal_{0};
    std::atomic<bool> events_up_{false};

    std::string data_;
    Screen screen_;
    Speaker speaker_;
    std::deque<host::Key> keys_;
    std::uint64_t presented_at_ = 0;
};

} // namespace tolu::sdl
