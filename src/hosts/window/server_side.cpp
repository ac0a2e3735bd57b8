// SPDX-License-Identifier: GPL-3.0-or-later
#include "server_side.h"

#include <SDL.h>

#ifdef TOLU_HAVE_X11
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace tolu::sdl {

#ifdef TOLU_HAVE_X11
namespace {

// The server's answer to a copy on this window: NoExpose when all of it was
// copied, GraphicsExpose for each part that was not.
Bool copy_answer(Display*, XEvent* e, XPointer window) {
    const auto w = *reinterpret_cast<Window*>(window);
    return (e->type == NoExpose && e->xnoexpose.drawable == w) ||
           (e->type == GraphicsExpose && e->xgraphicsexpose.drawable == w);
}

} // namespace

void ServerSide::open(SDL_Window* window) {
    close();
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    auto* d = info.info.x11.display;
    XGCValues values{};
    values.graphics_exposures = True;
    display_ = d;
    window_ = info.info.x11.window;
    gc_ = XCreateGC(d, window_, GCGraphicsExposures, &values);
}

void ServerSide::close() {
    if (gc_) XFreeGC(static_cast<Display*>(display_), static_cast<GC>(gc_));
    gc_ = nullptr;
    display_ = nullptr;
    window_ = 0;
}

void ServerSide::copy(int x, int from_y, int w, int h, int to_y) {
    auto* d = static_cast<Display*>(display_);
    XCopyArea(d, window_, window_, static_cast<GC>(gc_), x, from_y, static_cast<unsigned>(w),
              static_cast<unsigned>(h), x, to_y);
    XFlush(d);
}

bool ServerSide::done(bool synced) {
    auto* d = static_cast<Display*>(display_);
    if (!synced) XSync(d, False);
    XEvent e;
    Window w = window_;
    // After the round trip the answer is in Xlib's queue: no read.
    if (!XCheckIfEvent(d, &e, copy_answer, reinterpret_cast<XPointer>(&w))) return true;
    return e.type == NoExpose;
}

#else

void ServerSide::open(SDL_Window*) {}
void ServerSide::close() {}
void ServerSide::copy(int, int, int, int, int) {}
bool ServerSide::done(bool) {
    return true;
}

#endif

} // namespace tolu::sdl
