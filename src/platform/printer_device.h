// The printer device: a file that receives every byte of every print job,
// appended unchanged, so that a real ESC/P printer can be fed with it later.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace tolu {

class PrinterDevice {
  public:
    explicit PrinterDevice(std::string path);
    ~PrinterDevice();
    PrinterDevice(const PrinterDevice&) = delete;
    PrinterDevice& operator=(const PrinterDevice&) = delete;

    // The BIOS status byte: 90h (not busy, selected) while the file can be
    // written, 30h (out of paper, selected) when it cannot.
    std::uint8_t status();
    void put(std::uint8_t byte);
    // Makes every byte put so far reach the file.
    void flush();
    const std::string& path() const { return path_; }

  private:
    bool open();
    std::string path_;
    std::FILE* file_ = nullptr;
};

// The device of this process: "tolu.prn" in the folder the program started in.
PrinterDevice& printer_device();

} // namespace tolu
