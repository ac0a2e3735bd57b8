// SPDX-License-Identifier: GPL-3.0-or-later
// What the window surface asks of the X server itself: a part of the
// window's picture moved within the window. A scroll then costs the server a
// copy of what it shows already, instead of the whole picture sent again
// through shared memory after the host's conversion of every row. Only on
// X11 (elsewhere ready() is false).
#pragma once

struct SDL_Window;

namespace tolu::sdl {

class ServerSide {
  public:
    ServerSide() = default;
    ServerSide(const ServerSide&) = delete;
    ServerSide& operator=(const ServerSide&) = delete;
    ~ServerSide() { close(); }

    void open(SDL_Window* window);
    // Before the window goes.
    void close();
    bool ready() const { return gc_ != nullptr; }

    // The window's pixels (x, from_y, w, h) go to (x, to_y), on their way to
    // the server when this returns.
    void copy(int x, int from_y, int w, int h, int to_y);
    // After the copy and a round trip with the server (synced: one was made
    // since, else one is made here): false when a part of the window that
    // was copied from could not be (another window covered it), and the
    // window must be drawn whole.
    bool done(bool synced);

  private:
    void* display_ = nullptr;
    unsigned long window_ = 0;
    void* gc_ = nullptr;
};

} // namespace tolu::sdl
