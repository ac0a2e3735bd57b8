// SPDX-License-Identifier: GPL-3.0-or-later
// BIOS, console, speaker and exit services, forwarded to the installed host.
#include "format.h"
#include "machine.h"
#include "pc.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tolu {
namespace host {

const std::uint32_t vga_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

Machine& machine() {
    static Machine m;
    return m;
}

void install(Host* h) {
    Machine& m = machine();
    m.host = h;
    std::fill(std::begin(m.frame.px), std::end(m.frame.px), std::uint8_t{0});
    m.drawn = Drawn{0, HEIGHT};
    m.kernel = Kernel{};
    m.pending_scan = -1;
    m.rescue = nullptr;
}

Host& current() {
    if (!machine().host) {
        std::fputs("tolu: no host installed\n", stderr);
        std::abort();
    }
    return *machine().host;
}

Frame& frame() {
    return machine().frame;
}

Drawn take_drawn() {
    Drawn& d = machine().drawn;
    const Drawn taken = d;
    d = Drawn{HEIGHT, 0};
    return taken.first < taken.last ? taken : Drawn{};
}

void set_rescue(void (*fn)(), const Unsaved& text) {
    machine().rescue = fn;
    keep_on_crash(text);
}

void rescue() {
    if (machine().rescue) machine().rescue();
}

Host::~Host() = default;

io::FileOps& Host::files() {
    static io::FileOps system;
    return system;
}

PrinterPort& Host::printer() {
    if (!printer_) {
        std::error_code ec;
        auto dir = std::filesystem::current_path(ec);
        printer_ = std::make_unique<PrinterDevice>(
            ((ec ? std::filesystem::path(".") : dir) / PRINTERFILE).string());
    }
    if (!printer_waits_) {
        printer_->on_wait([this] { return key_waiting(frame()); });
        printer_waits_ = true;
    }
    return *printer_;
}

std::string Host::datadir() {
    return {};
}

bool in_host_call() {
    return machine().in_host.load() > 0;
}

} // namespace host

namespace {

// A call of the editor's into the host: meanwhile the editor waits, with its
// data whole.
class InHost {
  public:
    InHost() { host::machine().in_host.fetch_add(1); }
    ~InHost() { host::machine().in_host.fetch_sub(1); }
    InHost(const InHost&) = delete;
    InHost& operator=(const InHost&) = delete;
};

} // namespace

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
            InHost waiting;
            host::current().printer().flush();
            host::Key k = host::current().read_key(host::frame());
            r.al(k.ascii);
            r.ah(k.scan);
        }
        break;
    case PRINTER:
        if (in->ah() == 0x02) {
            InHost waiting;
            r.ah(host::current().printer().status());
        } else if (in->ah() == 0x01) { // initialise: not busy, selected
            InHost waiting;
            host::current().printer().reset();
            r.ah(0x90);
        }
        break;
    default:
        break;
    }
    *out = r;
}

int getch() {
    int& pending_scan = host::machine().pending_scan;
    if (pending_scan >= 0) {
        int s = pending_scan;
        pending_scan = -1;
        return s;
    }
    InHost waiting;
    host::current().printer().flush();
    host::Key k = host::current().read_console_key(host::frame());
    if (k.ascii == 0) {
        pending_scan = k.scan;
        return 0;
    }
    return k.ascii;
}

int kbhit() {
    InHost waiting;
    return host::machine().pending_scan >= 0 || host::current().key_waiting(host::frame()) ? 1 : 0;
}

void sound(int hz) {
    InHost waiting;
    host::current().speaker(hz);
}
void nosound() {
    InHost waiting;
    host::current().speaker(0);
}
void delay(unsigned ms) {
    InHost waiting;
    host::current().printer().flush();
    host::current().pause(host::frame(), ms);
}

void prnout(int byte) {
    InHost waiting;
    host::current().printer().put(static_cast<std::uint8_t>(byte));
}

void sysexit(int status) {
    InHost waiting;
    std::fflush(stdout);
    host::current().printer().flush();
    host::current().terminate(status);
    std::abort(); // a host that does not end the process
}

const char* datadir() {
    static std::string path;
    path = host::current().datadir();
    return path.c_str();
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
