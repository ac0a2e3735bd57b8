/*
 * Appends printed bytes to a file opened when first needed and closed at each flush, where late
 * write errors show; asking for the status flushes, then tries to open it again.
 */
#include "printer_device.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace tolu::host {

PrinterDevice::PrinterDevice(std::string path) : path_(std::move(path)) {}

PrinterDevice::~PrinterDevice() {
    flush();
    if (file_) std::fclose(file_);
}

bool PrinterDevice::open() {
    if (file_) return true;
    std::error_code ec;
    if (std::filesystem::is_directory(path_, ec)) return false;
    file_ = std::fopen(path_.c_str(), "ab");
    return file_ != nullptr;
}

std::uint8_t PrinterDevice::status() {
    flush();
    std::uint8_t s = open() ? 0x90 : 0x30;
    // After a failed write, 90h becomes 98h once; the next request gives 90h again.
    if (failed_) s |= 0x08;
    failed_ = false;
    return s;
}

void PrinterDevice::put(std::uint8_t byte) {
    if (open() && std::fputc(byte, file_) == EOF) failed_ = true;
}

void PrinterDevice::flush() {
    if (file_) {
        if (std::fclose(file_) != 0) failed_ = true;
        file_ = nullptr;
    }
}

} // namespace tolu::host
