// SPDX-License-Identifier: GPL-3.0-or-later
#include "lost_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TOLU_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace tolu::sdl {
namespace {

void (*lost)(const char*) = nullptr;

#ifdef TOLU_HAVE_X11
int io_error(Display*) {
    if (lost) lost("the display has gone away");
    std::_Exit(1); // as Xlib would
}

// Every error that reaches this handler ended the program before (SDL's own
// probes set handlers of their own around them): a request on a window
// that is gone, say.
int protocol_error(Display* d, XErrorEvent* e) {
    char text[128] = "";
    XGetErrorText(d, e->error_code, text, sizeof text);
    char what[256];
    std::snprintf(what, sizeof what, "the display refused a request (%s, request %d)", text,
                  static_cast<int>(e->request_code));
    if (lost) lost(what);
    std::_Exit(1);
}
#endif

} // namespace

void on_lost_display(void (*fn)(const char*)) {
    lost = fn;
#ifdef TOLU_HAVE_X11
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        XSetIOErrorHandler(io_error);
        XSetErrorHandler(protocol_error);
    }
#endif
}

} // namespace tolu::sdl
