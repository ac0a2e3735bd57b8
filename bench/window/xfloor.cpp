// SPDX-License-Identifier: GPL-3.0-or-later
// xfloor: the floor for the window benchmarks, the least an X client can do
// for a key: a bare Xlib window of 1280 x 960 that fills the next cell (8 x 16
// pixels, the colours taking turns) at each key press, and nothing else. Its
// first picture is the window filled with blue (0x0000AA) at its first
// Expose.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

#include <cstdio>

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("xfloor: cannot open the display\n", stderr);
        return 1;
    }
    const int screen = DefaultScreen(d);
    constexpr int W = 1280, H = 960, CW = 8, CH = 16;
    const Window w = XCreateSimpleWindow(d, RootWindow(d, screen), 0, 0, W, H, 0, 0, 0);
    XStoreName(d, w, "xfloor");
    XClassHint hint{const_cast<char*>("xfloor"), const_cast<char*>("xfloor")};
    XSetClassHint(d, w, &hint);
    const long pid = getpid();
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(d, w, ExposureMask | KeyPressMask);
    const GC gc = XCreateGC(d, w, 0, nullptr);
    XMapWindow(d, w);
    const unsigned long colours[2] = {0xFFFFFF, 0xAA0000};
    int cell = 0;
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == Expose && e.xexpose.count == 0) {
            XSetForeground(d, gc, 0x0000AA);
            XFillRectangle(d, w, gc, 0, 0, W, H);
        } else if (e.type == KeyPress) {
            const int x = (cell % (W / CW)) * CW, y = (cell / (W / CW)) % (H / CH) * CH;
            XSetForeground(d, gc, colours[(cell / ((W / CW) * (H / CH))) % 2]);
            XFillRectangle(d, w, gc, x, y, CW, CH);
            ++cell;
        }
        XFlush(d);
    }
}
