// SPDX-License-Identifier: GPL-3.0-or-later
#include "event_wait.h"

#include <SDL.h>

#ifdef TOLU_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#endif

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tolu::sdl {

EventWait::EventWait() : wake_fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

EventWait::~EventWait() {
    if (wake_fd_ >= 0) ::close(wake_fd_);
}

void EventWait::open(SDL_Window* window) {
    close();
#ifdef TOLU_HAVE_X11
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (wake_fd_ >= 0 && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
        info.info.x11.display) {
        display_ = info.info.x11.display;
        connection_ = ConnectionNumber(info.info.x11.display);
    }
#else
    (void)window;
#endif
}

void EventWait::close() {
    display_ = nullptr;
    connection_ = -1;
}

void EventWait::wake() {
    if (wake_fd_ < 0) return;
    const std::uint64_t one = 1;
    ssize_t n;
    do n = ::write(wake_fd_, &one, sizeof one);
    while (n < 0 && errno == EINTR);
}

#ifdef TOLU_HAVE_X11
namespace {

// Xlib's output buffer goes out; XFlush would also read the connection.
void flush(Display* d) {
    if (d->bufptr != d->buffer) XFlush(d);
}

bool queued(Display* d) {
    return XEventsQueued(d, QueuedAlready) > 0 || SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

} // namespace
#endif

bool EventWait::ready() const {
#ifdef TOLU_HAVE_X11
    if (display_) {
        auto* d = static_cast<Display*>(display_);
        flush(d);
        if (queued(d)) return true;
        pollfd fd{connection_, POLLIN, 0};
        return poll(&fd, 1, 0) > 0;
    }
#endif
    return true;
}

bool EventWait::wait(int timeout_ms) {
#ifdef TOLU_HAVE_X11
    if (display_) {
        auto* d = static_cast<Display*>(display_);
        // What is written goes out before the sleep; what has been read
        // already (say, during the last present's round trip) or queued by
        // SDL is there without one.
        flush(d);
        if (queued(d)) return true;
        pollfd fds[2] = {{connection_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
        const int n = poll(fds, 2, timeout_ms);
        if (n > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count;
            while (::read(wake_fd_, &count, sizeof count) < 0 && errno == EINTR) {
            }
        }
        // An interrupted poll: a look at the queue does no harm.
        return n != 0;
    }
#endif
    return timeout_ms < 0 ? SDL_WaitEvent(nullptr) == 1
                          : SDL_WaitEventTimeout(nullptr, timeout_ms) == 1;
}

void EventWait::take() {
    SDL_PumpEvents();
}

} // namespace tolu::sdl
