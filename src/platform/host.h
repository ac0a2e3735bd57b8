// The backend behind the PC services: a host owns the window (or none), the
// key stream, the speaker and the clock. The editor core never sees it; it
// calls the services of pc.h, which forward here.
#pragma once

#include <cstdint>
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
    virtual ~Host() = default;

    // Brings up the display. Returns an empty string on success, else the
    // platform's own reason.
    virtual std::string open_display() = 0;
    // Back to text mode: the display goes away.
    virtual void close_display() = 0;
    // Blocks until a key is pressed; the frame is on view while it waits.
    virtual Key read_key(const Frame& frame) = 0;
    // True when a key is waiting; the key stays unread.
    virtual bool key_waiting(const Frame& frame) = 0;
    // Speaker: a tone of hz hertz, 0 for silence.
    virtual void speaker(int hz) = 0;
    // Waits ms milliseconds with the frame on view.
    virtual void pause(const Frame& frame, unsigned ms) = 0;
    // Ends the process with this status.
    [[noreturn]] virtual void terminate(int status) = 0;
};

// The installed host; every PC service forwards to it.
void install(Host* h);
Host& current();

// When the process is told to end from outside (a signal, the window system
// going away), the host calls rescue() in ordinary program context before it
// ends the process; the editor saves there what would otherwise be lost.
void set_rescue(void (*fn)());
void rescue();

// The graphics kernel's frame.
Frame& frame();

} // namespace tolu::host
