// SPDX-License-Identifier: GPL-3.0-or-later
// The printer: a port that takes bytes and tells its status. The one the
// programs use by default is a file that receives every byte of every print
// job, appended unchanged, so that a real ESC/P printer can be fed with it
// later (or a FIFO or a device that feeds one now); a print queue is another
// (printers/).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolu::host {

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // The BIOS status byte: bit 5 (20h) out of paper, bit 4 selected, bit 7
    // not busy, bit 3 (08h) I/O error: a byte put since the last status
    // request did not reach the device.
    //
    // A print job is what is put between two status requests: the first one
    // (nothing put since the last) starts it and answers whether the device
    // can take a job (out of paper when not); the one after the bytes ends
    // it, once they are all on the device, and answers whether they got
    // there. When it answers with bit 5 or bit 3, the reason is on standard
    // error ("tolu: printing aborted: ...").
    virtual std::uint8_t status() = 0;
    virtual void put(std::uint8_t byte) = 0;
    // Makes every byte put so far reach the device.
    virtual void flush() {}
    // The printer initialised (BIOS INT 17h, AH 01h), as the driver asks
    // after a cancel: the job under way ends there. A print queue drops it;
    // a file keeps what reached it.
    virtual void reset() {}

    // What the port calls while it waits on its device (a FIFO whose reader
    // is slow, a print server): the host's turn to take a signal (which may
    // end the process, the unsaved text kept) and its events. True when a key
    // is waiting: a port that can then returns to the driver, which looks for
    // Esc, and waits again at the next byte.
    using Wait = std::function<bool()>;
    void on_wait(Wait wait) { wait_ = std::move(wait); }

  protected:
    bool host_turn() { return wait_ ? wait_() : false; }

  private:
    Wait wait_;
};

// Opens the printer file for appending, without waiting: a FIFO with no
// reader fails at once (ENXIO) rather than waiting for one, a folder fails
// (EISDIR); a file that is not there is made (mode 0666 less the umask),
// but none in /dev or /proc. The links on the way are followed only where
// io::may_follow allows it, and the file they lead to is opened as it was
// found (a link put in its place meanwhile is not followed). The descriptor
// is non-blocking, or -1 with why set to the reason.
int open_printer_file(const std::string& path, std::string& why);

class PrinterDevice : public PrinterPort {
  public:
    // patience: how long a device may take no byte (a FIFO whose reader
    // stopped reading, a printer gone off line) before the job fails.
    explicit PrinterDevice(std::string path,
                           std::chrono::milliseconds patience = std::chrono::seconds(30));
    ~PrinterDevice() override;
    PrinterDevice(const PrinterDevice&) = delete;
    PrinterDevice& operator=(const PrinterDevice&) = delete;

    // 90h (not busy, selected) while the file can be written, 30h (out of
    // paper, selected) when it cannot be opened (a link on the way to it
    // that may not be followed, see io::may_follow, is one reason); with 08h
    // (I/O error) added once when a write since the last request failed. At
    // the end of a job every byte is written first (waiting for a slow
    // reader), and the file is closed: a FIFO's reader sees the job end.
    std::uint8_t status() override;
    void put(std::uint8_t byte) override;
    // Writes what is held (waiting for it to go); closes the file between jobs.
    void flush() override;
    void reset() override;
    const std::string& path() const { return path_; }

  private:
    bool open();
    void close();
    // Writes what is held; `all`: until none is left, else as much as goes
    // now, and waits only while a chunk is held and no key is waiting.
    void drain(bool all);
    void fail(const std::string& why);

    std::string path_;
    std::chrono::milliseconds patience_;
    int fd_ = -1;
    std::vector<std::uint8_t> held_; // put, not yet written
    bool in_job_ = false;            // bytes put since the last status request
    bool failed_ = false;            // a write failed since the last status
    std::string reason_;             // why it failed or could not open
};

} // namespace tolu::host
