// SPDX-License-Identifier: GPL-3.0-or-later
#include "x11_clipboard.h"

#include <SDL.h>

#ifdef TOLU_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <climits>
#include <cstring>
#endif

namespace tolu::sdl {

#ifdef TOLU_HAVE_X11
namespace {

// A connection of its own, so that SDL's events are not touched.
struct Connection {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    ~Connection() {
        if (!display) return;
        if (window) XDestroyWindow(display, window);
        XCloseDisplay(display);
    }
};

// Resources of one client share the bits above their client's resource mask
// (at most 21 bits wide): a window of the program's own connection.
bool same_client(Window a, Window b) {
    return (a >> 21) == (b >> 21);
}

} // namespace

std::optional<std::string> clipboard_bytes() {
    const char* driver = SDL_GetCurrentVideoDriver();
    SDL_Window* focus = SDL_GetKeyboardFocus();
    if (!driver || std::strcmp(driver, "x11") != 0 || !focus) return std::nullopt;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(focus, &info) || info.subsystem != SDL_SYSWM_X11) return std::nullopt;

    Connection c;
    if (!c.display) return std::nullopt;
    Atom clipboard = XInternAtom(c.display, "CLIPBOARD", False);
    Atom utf8 = XInternAtom(c.display, "UTF8_STRING", False);
    Atom into = XInternAtom(c.display, "TOLU_PASTE", False);
    Window owner = XGetSelectionOwner(c.display, clipboard);
    // The window's own copy is answered by the window's event loop, which
    // waits here: that one SDL gives whole (it holds no NUL).
    if (owner == None || same_client(owner, info.info.x11.window)) return std::nullopt;
    c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
    XConvertSelection(c.display, clipboard, utf8, into, c.window, CurrentTime);
    XFlush(c.display);

    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(1);
    XEvent e;
    while (!XCheckTypedWindowEvent(c.display, c.window, SelectionNotify, &e)) {
        auto left = duration_cast<milliseconds>(until - steady_clock::now()).count();
        if (left <= 0) return std::nullopt;
        pollfd p{ConnectionNumber(c.display), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    if (e.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.display, c.window, into, 0, LONG_MAX / 4, True, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success)
        return std::nullopt;
    std::optional<std::string> bytes;
    if (data && format == 8 && type != XInternAtom(c.display, "INCR", False))
        bytes = std::string(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return bytes;
}
#else
std::optional<std::string> clipboard_bytes() {
    return std::nullopt;
}
#endif

} // namespace tolu::sdl
