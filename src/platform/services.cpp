// BIOS, console, speaker and exit services, forwarded to the installed host.
#include "host.h"
#include "pc.h"
#include "printer_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolu {
namespace host {

// Colours are 0xRRGGBB, in the order of the frame's pixel values.
const std::uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {
// Held as a plain pointer and not deleted here; the installer keeps the host alive.
Host* installed = nullptr;
}

void install(Host* h) {
    installed = h;
}

Host& current() {
    if (!installed) {
        std::fputs("tolu: no host installed\n", stderr);
        std::abort();
    }
    return *installed;
}

namespace {
void (*rescuer)() = nullptr;
}

void set_rescue(void (*fn)()) {
    rescuer = fn;
}
void rescue() {
    // Does nothing until set_rescue has been given a function.
    if (rescuer) rescuer();
}

// The one frame of the process, handed to the host with each key read, key check and pause so that
// it can show it meanwhile.
Frame& frame() {
    static Frame f;
    return f;
}

} // namespace host

namespace {
// A key read by getch whose scan code is still to be delivered.
int pending_scan = -1;
} // namespace

// Works on a copy of the input registers, so whatever a service does not set comes back unchanged,
// as does everything for an unhandled number. Since out is written last, in and out may be the
// same object.
void int86(int intno, const regs* in, regs* out) {
    regs r = *in;
    switch (intno) {
    case VIDEO:
        if (in->ah() == 0x0F) {
            r.al(graphics_active() ? 0x12 : 0x03);
            r.ah(80);
            r.bh(0);
        } else if (in->ah() == 0x0D) {
            r.al(static_cast<std::uint8_t>(getpixel(in->cx, in->dx)));
        } else if (in->ax == 0x0003) {
            graphics_off();
        }
        break;
    case KEYBOARD:
        if (in->ah() == 0x00) {
            // Printer output is flushed first, because read_key may block for a long time.
            printer_device().flush();
            host::Key k = host::current().read_key(host::frame());
            r.al(k.ascii);
            r.ah(k.scan);
        }
        break;
    case PRINTER:
        if (in->ah() == 0x02) r.ah(printer_device().status());
        break;
    default:
        break;
    }
    *out = r;
}

int getch() {
    // A key without an ASCII code takes two calls: F1, scan code 59, gives 0 and then 59. The
    // second call returns here without asking the host.
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    printer_device().flush();
    host::Key k = host::current().read_key(host::frame());
    if (k.ascii == 0) {
        pending_scan = k.scan;
        return 0;
    }
    return k.ascii;
}

int kbhit() {
    // An undelivered scan code counts as a waiting key, so the second half of a pair is not
    // missed.
    return pending_scan >= 0 || host::current().key_waiting(host::frame()) ? 1 : 0;
}

void sound(int hz) {
    host::current().speaker(hz);
}
void nosound() {
    host::current().speaker(0);
}
void delay(unsigned ms) {
    printer_device().flush();
    host::current().pause(host::frame(), ms);
}

void prnout(int byte) {
    printer_device().put(static_cast<std::uint8_t>(byte));
}

void sysexit(int status) {
    std::fflush(stdout);
    printer_device().flush();
    host::current().terminate(status);
    // Keeps sysexit from returning to its caller.
    std::abort(); // a host that does not end the process
}

namespace {
std::string& datadir_path() {
    static std::string path;
    return path;
}
} // namespace

void setdatadir(const char* path) {
    // A null path is stored as an empty one.
    datadir_path() = path ? path : "";
}
const char* datadir() {
    // The pointer holds only until the next setdatadir.
    return datadir_path().c_str();
}

void conputs(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void conprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    std::fflush(stdout);
}

} // namespace tolu
