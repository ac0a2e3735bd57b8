// SPDX-License-Identifier: GPL-3.0-or-later
// The one seam between the editor and the machine it runs on. A host owns
// the display (or none), the key stream, the speaker, the clock, and the
// world the editor may touch: the files it writes, the printer port and the
// folder its data comes from. The editor core calls the PC services of pc.h,
// which forward to the installed one; of the host itself it takes only the
// file operations of a save (current().files(), in files/filec.cpp), and it
// hands its text to the rescue (rescue.h) itself.
#pragma once

#include "io/files.h"
#include "printer_device.h"
#include "rescue.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tolu::host {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;

// One key press as the PC BIOS reports it on a US keyboard.
struct Key {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
};

// The picture: one colour index (0..15) per pixel, row by row.
struct Frame {
    std::uint8_t px[WIDTH * HEIGHT] = {};
};

// The standard VGA 16-colour palette, as 0xRRGGBB.
extern const std::uint32_t vga_palette[16];

class Host {
  public:
    virtual ~Host();

    // Brings up the display. Returns an empty string on success, else the
    // platform's own reason.
    virtual std::string open_display() = 0;
    // Back to text mode: the display goes away.
    virtual void close_display() = 0;
    // Blocks until a key is pressed; the frame is on view while it waits.
    virtual Key read_key(const Frame& frame) = 0;
    // The same for the console read (getch), which the editor's dialogs and
    // any-key waits use; read_key alone serves the BIOS keyboard service of
    // the main loop. A host that treats the two alike need not give it.
    virtual Key read_console_key(const Frame& frame) { return read_key(frame); }
    // True when a key is waiting; the key stays unread.
    virtual bool key_waiting(const Frame& frame) = 0;
    // Speaker: a tone of hz hertz, 0 for silence.
    virtual void speaker(int hz) = 0;
    // Waits ms milliseconds with the frame on view.
    virtual void pause(const Frame& frame, unsigned ms) = 0;
    // Ends the process with this status.
    [[noreturn]] virtual void terminate(int status) = 0;

    // The world. Unless a host gives its own: the system's files, the
    // printer file "tolu.prn" in the folder the program started in (or the
    // port given to use_printer), and no data folder besides the current one.
    // While the printer waits on its device, the host has its turn through
    // key_waiting (see PrinterPort::on_wait).
    virtual io::FileOps& files();
    virtual PrinterPort& printer();
    virtual std::string datadir();

    // The printer the user chose (a print queue), in place of tolu.prn.
    void use_printer(std::unique_ptr<PrinterPort> port) {
        printer_ = std::move(port);
        printer_waits_ = false;
    }

  private:
    std::unique_ptr<PrinterPort> printer_;
    bool printer_waits_ = false; // printer_ gives the host its turn
};

// Installs the host every PC service forwards to, with a fresh machine: a
// black frame, the graphics kernel off, no key half read from the console,
// no rescue. Null uninstalls.
void install(Host* h);
Host& current();

// The graphics kernel's frame.
Frame& frame();

// The rows [first, last) of the frame the graphics kernel may have drawn into
// since the last call (first == last: none), and from then on none: for a
// host that puts only what changed on the screen.
struct Drawn {
    int first = 0, last = 0;
};
Drawn take_drawn();

// What the editor wants kept if the process is ended from outside (a signal,
// the window system going away: the host calls rescue() in ordinary program
// context before it ends the process) or dies of a fault (the crash handler
// writes the text described by text to the rescue file). Installed together,
// by the editor at start-up.
void set_rescue(void (*fn)(), const Unsaved& text);
void rescue();

} // namespace tolu::host
