// The printer: a port that takes bytes and tells its status. The one the
// programs use is a file that receives every byte of every print job,
// appended unchanged, so that a real ESC/P printer can be fed with it later.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolu::host {

class PrinterPort {
  public:
    virtual ~PrinterPort() = default;
    // The BIOS status byte: bit 5 (20h) out of paper, bit 4 selected, bit 7
    // not busy, bit 3 (08h) I/O error: a byte put since the last status
    // request did not reach the device.
    virtual std::uint8_t status() = 0;
    virtual void put(std::uint8_t byte) = 0;
    // Makes every byte put so far reach the device.
    virtual void flush() {}
};

class PrinterDevice : public PrinterPort {
  public:
    explicit PrinterDevice(std::string path);
    ~PrinterDevice() override;
    PrinterDevice(const PrinterDevice&) = delete;
    PrinterDevice& operator=(const PrinterDevice&) = delete;

    // 90h (not busy, selected) while the file can be written, 30h (out of
    // paper, selected) when it cannot (a link on the way to it that may not
    // be followed, see io::may_follow, is said on standard error); with 08h
    // (I/O error) added once when
    // a write since the last request failed. The bytes put so far are
    // flushed first, so that the answer covers them all.
    std::uint8_t status() override;
    void put(std::uint8_t byte) override;
    void flush() override;
    const std::string& path() const { return path_; }

  private:
    bool open();
    std::string path_;
    std::FILE* file_ = nullptr;
    bool failed_ = false; // a write or flush failed since the last status
    std::string refused_; // why a link on the way is not followed
};

} // namespace tolu::host
