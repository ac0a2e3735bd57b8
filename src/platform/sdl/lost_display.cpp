/*
 * Stores one callback and, on SDL's x11 driver, has Xlib's I/O error handler run it before the
 * process exits.
 */
#include "lost_display.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#ifdef TOLU_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace tolu::sdl {
namespace {

void (*lost)() = nullptr;

#ifdef TOLU_HAVE_X11
int io_error(Display*) {
    if (lost) lost();
    std::_Exit(1); // as Xlib would
}
#endif

} // namespace

void on_lost_display(void (*fn)()) {
    lost = fn;
#ifdef TOLU_HAVE_X11
    const char* driver = SDL_GetCurrentVideoDriver();
    // The driver name is null until SDL video is up.
    if (driver && std::strcmp(driver, "x11") == 0) XSetIOErrorHandler(io_error);
#endif
}

} // namespace tolu::sdl
