// SPDX-License-Identifier: GPL-3.0-or-later
// xbench: what a window program costs as the X server sees it. Keys are sent
// with XTEST, pictures are seen with XDamage; times are in microseconds.
//
//   xbench keys WINDOW GAP_MS STEP...     key to pixel, one line per measured key
//   xbench first-frame PROBE -- COMMAND... time from the start to the first picture
//   xbench find NAME                       the window's id, once it is on view
//
// WINDOW is a window id, or a name: the first window whose WM_NAME, or either
// string of WM_CLASS, is NAME (searched through the whole tree, so that a
// window manager's frames do not hide it); it is waited for up to 20 s.
//
// A STEP is a key (an X key name, C- before it for Control) with a count:
// "x*50" sends it 50 times, GAP_MS apart, without looking at the window
// (after the last one xbench waits until the window has been still for
// 300 ms); "+x*50" measures each: the key is pressed when the window has been
// still for GAP_MS, and the time until the first damage to the window is
// printed ("x 153"), or "x none" when nothing was drawn within a second; then
// it is released. Several keys separated by commas take turns: "+x,BackSpace*100".
//
// PROBE is X,Y,W,H,COLOUR: the first picture is there when a pixel of that
// rectangle of the window (found by the name after --name) has the colour
// (=RRGGBB), or any other colour (!RRGGBB); the window is the one that
// names the started process (_NET_WM_PID). first-frame prints
// "mapped MS first MS pid N window ID" and leaves the program running.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t).count();
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "xbench: %s\n", what.c_str());
    std::exit(1);
}

int ignore_errors(Display*, XErrorEvent*) {
    return 0; // a window going away while the tree is searched
}

struct X {
    Display* d = nullptr;
    int damage_event = 0, damage_error = 0;

    X() {
        d = XOpenDisplay(nullptr);
        if (!d) die("cannot open the display");
        XSetErrorHandler(ignore_errors);
        if (!XDamageQueryExtension(d, &damage_event, &damage_error)) die("no DAMAGE extension");
        int a, b, c, e;
        if (!XTestQueryExtension(d, &a, &b, &c, &e)) die("no XTEST extension");
    }
    ~X() { XCloseDisplay(d); }

    bool named(Window w, const std::string& name) {
        char* n = nullptr;
        bool yes = false;
        if (XFetchName(d, w, &n) && n) {
            yes = name == n;
            XFree(n);
        }
        XClassHint hint{};
        if (!yes && XGetClassHint(d, w, &hint)) {
            yes = (hint.res_name && name == hint.res_name) ||
                  (hint.res_class && name == hint.res_class);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        return yes;
    }

    bool viewable(Window w) {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
    }

    // The process that made the window, as it says (_NET_WM_PID); 0: unknown.
    long wm_pid(Window w) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                               &type, &format, &n, &after, &data) == Success &&
            data && n == 1 && format == 32)
            pid = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return pid;
    }

    // The first viewable window of this name (made by pid, unless 0), depth
    // first; 0 when none.
    Window find(Window under, const std::string& name, long pid = 0) {
        Window root, parent, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, under, &root, &parent, &kids, &n)) return 0;
        Window found = 0;
        for (unsigned i = 0; i < n && !found; ++i)
            if (named(kids[i], name) && viewable(kids[i]) && (!pid || wm_pid(kids[i]) == pid))
                found = kids[i];
        for (unsigned i = 0; i < n && !found; ++i) found = find(kids[i], name, pid);
        if (kids) XFree(kids);
        return found;
    }

    Window wait_for(const std::string& name, double seconds) {
        const auto t0 = Clock::now();
        while (us_since(t0) < seconds * 1e6) {
            if (Window w = find(DefaultRootWindow(d), name)) return w;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return 0;
    }

    Window window(const std::string& spec) {
        char* end = nullptr;
        unsigned long id = std::strtoul(spec.c_str(), &end, 0);
        if (!spec.empty() && *end == 0) return id;
        Window w = wait_for(spec, 20);
        if (!w) die("no window " + spec + " on view within 20 s");
        return w;
    }

    // Waits for a damage event until the deadline (µs from t0); true when one came.
    bool damaged(Damage damage, Clock::time_point t0, double deadline_us) {
        for (;;) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == damage_event + XDamageNotify) {
                    XDamageSubtract(d, damage, None, None);
                    return true;
                }
            }
            const double left = deadline_us - us_since(t0);
            if (left <= 0) return false;
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, static_cast<int>(left / 1000) + 1);
        }
    }

    // Drops the damage reported so far, and waits until none comes for ms.
    void still(Damage damage, int ms) {
        XSync(d, False);
        XDamageSubtract(d, damage, None, None);
        while (damaged(damage, Clock::now(), ms * 1000.0)) {
        }
    }

    unsigned pixel(Window w, int x, int y, int width, int height, unsigned colour, bool equal) {
        XImage* img = XGetImage(d, w, x, y, width, height, AllPlanes, ZPixmap);
        if (!img) return 0;
        bool hit = false;
        for (int j = 0; j < height && !hit; ++j)
            for (int i = 0; i < width && !hit; ++i) {
                unsigned v = XGetPixel(img, i, j) & 0xFFFFFF;
                hit = equal ? v == colour : v != colour;
            }
        XDestroyImage(img);
        return hit;
    }
};

struct Key {
    std::string name;
    KeyCode code = 0;
    bool control = false;
    bool shift = false;
};

Key key(X& x, std::string name) {
    Key k;
    k.name = name;
    if (name.rfind("C-", 0) == 0) {
        k.control = true;
        name = name.substr(2);
    }
    KeySym sym = XStringToKeysym(name.c_str());
    if (sym == NoSymbol) die("no key " + name);
    k.code = XKeysymToKeycode(x.d, sym);
    if (!k.code) die("no key code for " + name);
    // A key that needs Shift on this keyboard map (capitals, punctuation).
    k.shift = XkbKeycodeToKeysym(x.d, k.code, 0, 0) != sym;
    return k;
}

void press(X& x, const Key& k, bool down) {
    static const KeyCode ctrl = XKeysymToKeycode(x.d, XK_Control_L);
    static const KeyCode shift = XKeysymToKeycode(x.d, XK_Shift_L);
    if (down && k.control) XTestFakeKeyEvent(x.d, ctrl, True, 0);
    if (down && k.shift) XTestFakeKeyEvent(x.d, shift, True, 0);
    XTestFakeKeyEvent(x.d, k.code, down ? True : False, 0);
    if (!down && k.shift) XTestFakeKeyEvent(x.d, shift, False, 0);
    if (!down && k.control) XTestFakeKeyEvent(x.d, ctrl, False, 0);
    XFlush(x.d);
}

int keys(int argc, char** argv) {
    if (argc < 5) die("usage: xbench keys WINDOW GAP_MS STEP...");
    X x;
    const Window w = x.window(argv[2]);
    const int gap = std::atoi(argv[3]);
    const Damage damage = XDamageCreate(x.d, w, XDamageReportNonEmpty);
    XRaiseWindow(x.d, w);
    XSetInputFocus(x.d, w, RevertToParent, CurrentTime);
    x.still(damage, 300);
    for (int i = 4; i < argc; ++i) {
        std::string step = argv[i];
        const bool measure = !step.empty() && step[0] == '+';
        if (measure) step.erase(0, 1);
        int count = 1;
        if (auto star = step.rfind('*'); star != std::string::npos) {
            count = std::atoi(step.c_str() + star + 1);
            step.erase(star);
        }
        std::vector<Key> turn;
        for (std::size_t at = 0; at <= step.size();) {
            std::size_t comma = step.find(',', at);
            if (comma == std::string::npos) comma = step.size();
            turn.push_back(key(x, step.substr(at, comma - at)));
            at = comma + 1;
        }
        for (int n = 0; n < count; ++n) {
            const Key& k = turn[n % turn.size()];
            if (!measure) {
                press(x, k, true);
                press(x, k, false);
                std::this_thread::sleep_for(std::chrono::milliseconds(gap));
                continue;
            }
            x.still(damage, gap);
            const auto t0 = Clock::now();
            press(x, k, true);
            if (x.damaged(damage, t0, 1e6))
                std::printf("%s %.1f\n", k.name.c_str(), us_since(t0));
            else
                std::printf("%s none\n", k.name.c_str());
            press(x, k, false);
        }
        if (!measure) x.still(damage, 300);
    }
    std::fflush(stdout);
    XDamageDestroy(x.d, damage);
    return 0;
}

int first_frame(int argc, char** argv) {
    // xbench first-frame --name NAME X,Y,W,H,=RRGGBB -- COMMAND...
    if (argc < 6 || std::strcmp(argv[2], "--name") != 0)
        die("usage: xbench first-frame --name NAME X,Y,W,H,=RRGGBB|!RRGGBB -- COMMAND...");
    const std::string name = argv[3];
    int px, py, pw, ph;
    char op;
    unsigned colour;
    if (std::sscanf(argv[4], "%d,%d,%d,%d,%c%x", &px, &py, &pw, &ph, &op, &colour) != 6)
        die(std::string("bad probe ") + argv[4]);
    int cmd = 5;
    if (cmd < argc && std::strcmp(argv[cmd], "--") == 0) ++cmd;
    if (cmd >= argc) die("no command");
    X x;
    XSync(x.d, False);
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        // Its output is not ours: whoever reads ours waits for its end.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execvp(argv[cmd], argv + cmd);
        std::_Exit(127);
    }
    Window w = 0;
    double mapped = 0;
    while (!w) {
        if (us_since(t0) > 20e6) die("no window within 20 s");
        w = x.find(DefaultRootWindow(x.d), name, pid);
        if (!w) std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    mapped = us_since(t0);
    const Damage damage = XDamageCreate(x.d, w, XDamageReportNonEmpty);
    double first = 0;
    for (;;) {
        if (x.pixel(w, px, py, pw, ph, colour, op == '=')) {
            first = us_since(t0);
            break;
        }
        if (us_since(t0) > 20e6) die("no first picture within 20 s");
        x.damaged(damage, Clock::now(), 2000); // or look again in 2 ms
    }
    XDamageDestroy(x.d, damage);
    std::printf("mapped %.2f first %.2f pid %d window %lu\n", mapped / 1000, first / 1000,
                static_cast<int>(pid), w);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "keys") return keys(argc, argv);
    if (mode == "first-frame") return first_frame(argc, argv);
    if (mode == "find" && argc == 3) {
        X x;
        std::printf("%lu\n", x.window(argv[2]));
        return 0;
    }
    die("usage: xbench keys WINDOW GAP_MS STEP... | first-frame --name NAME PROBE -- COMMAND... | "
        "find NAME");
}
