// SPDX-License-Identifier: GPL-3.0-or-later
// The window's sleep until something happens: an event from the window
// system, a wake from another thread, or a deadline.
//
// On X11 it is poll() on the X connection and on an eventfd of its own: one
// wake per event that comes. SDL's own wait (SDL_WaitEvent) sends itself a
// message over a second X connection for every event it queues while it
// waits, which comes back as one more event to read: two wakes and several
// empty reads per key press or release, and work for the X server. Where the
// video driver is another (Wayland), SDL's own wait is used.
#pragma once

struct SDL_Window;

namespace tolu::sdl {

class EventWait {
  public:
    EventWait();
    EventWait(const EventWait&) = delete;
    EventWait& operator=(const EventWait&) = delete;
    ~EventWait();

    // Waits on this window's connection from now on (X11), else in SDL.
    void open(SDL_Window* window);
    // Before the window and SDL's video go.
    void close();

    // Ends a wait now or the next one soon, from any thread. Events pushed
    // into SDL's queue by another thread need it on X11.
    void wake();

    // Sleeps until an event may have come (true), or timeout_ms have passed
    // with none (false); timeout_ms < 0 waits without a deadline. The events
    // are then taken with take().
    bool wait(int timeout_ms);

    // Whether anything waits to be taken, without a read of the connection:
    // events queued in Xlib or SDL, or bytes on the connection. Always true
    // without the X connection.
    bool ready() const;

    // Reads what has come from the window system into SDL's queue. Each call
    // ends with reads that find nothing (SDL's loop over Xlib's queue): take
    // only when ready() or after wait().
    static void take();

  private:
    void* display_ = nullptr; // the X connection, or null: SDL's own wait
    int connection_ = -1;
    int wake_fd_ = -1;
};

} // namespace tolu::sdl
