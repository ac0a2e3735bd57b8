// SPDX-License-Identifier: GPL-3.0-or-later
#include "printer_device.h"

#include "io/files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tolu::host {

namespace {

// Bytes held before they are written; a device that takes none is waited
// for once this much is held.
constexpr std::size_t CHUNK = 4096;
// How often a wait gives the host its turn.
constexpr int TURN_MS = 100;

} // namespace

int open_printer_file(const std::string& path, std::string& why) {
    io::Target t = io::resolve(path);
    if (t.foreign_link || t.error) {
        why = io::unfollowed(t);
        return -1;
    }
    // a file of its own is made where there is none; in /dev or /proc none is
    int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    if (!t.system) flags |= O_NOFOLLOW | O_CREAT;
    int fd;
    do fd = ::open(t.file.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        int error = errno;
        why = error == ENXIO ? "a FIFO with no reader (nothing reads what is printed)"
                             : "cannot write: " + std::string(std::strerror(error));
    }
    return fd;
}

PrinterDevice::PrinterDevice(std::string path, std::chrono::milliseconds patience)
    : path_(std::move(path)), patience_(patience) {}

PrinterDevice::~PrinterDevice() {
    drain(true);
    close();
}

// The links on the way are followed only where io::may_follow allows it;
// the file they lead to is opened as it was found (a link put in its place
// meanwhile is not followed).
bool PrinterDevice::open() {
    if (fd_ >= 0) return true;
    std::string why;
    fd_ = open_printer_file(path_, why);
    if (fd_ >= 0) return true;
    reason_ = path_ + ": " + why;
    return false;
}

void PrinterDevice::close() {
    if (fd_ < 0) return;
    if (::close(fd_) != 0 && errno != EINTR) fail(std::strerror(errno));
    fd_ = -1;
}

void PrinterDevice::fail(const std::string& why) {
    if (!failed_) reason_ = path_ + ": " + why;
    failed_ = true;
    held_.clear();
}

void PrinterDevice::drain(bool all) {
    std::size_t done = 0;
    auto since = std::chrono::steady_clock::now();
    while (done < held_.size() && fd_ >= 0) {
        ssize_t n = ::write(fd_, held_.data() + done, held_.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            since = std::chrono::steady_clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            int error = n == 0 ? EIO : errno;
            fail(error == EPIPE ? "cannot write: its reader went away (Broken pipe)"
                                : "cannot write: " + std::string(std::strerror(error)));
            return;
        }
        // The device takes nothing now: a FIFO's reader is slow, a printer busy.
        if (!all && held_.size() - done < CHUNK) break;
        if (std::chrono::steady_clock::now() - since >= patience_) {
            char why[96];
            std::snprintf(why, sizeof why, "took no byte for %g s (a reader that stopped reading?)",
                          std::chrono::duration<double>(patience_).count());
            fail(why);
            return;
        }
        // The host's turn (a signal, its events); a key waiting: back to the
        // driver, which looks for Esc.
        if (host_turn() && !all) break;
        pollfd p{fd_, POLLOUT, 0};
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        patience_ - (std::chrono::steady_clock::now() - since))
                                        .count());
        ::poll(&p, 1, left < TURN_MS ? (left > 0 ? left : 0) : TURN_MS);
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<long>(done));
}

std::uint8_t PrinterDevice::status() {
    std::uint8_t s;
    if (in_job_) {
        // the end of a job: every byte on the device, the file closed
        drain(true);
        s = fd_ >= 0 ? 0x90 : 0x30;
        close();
        in_job_ = false;
    } else {
        s = open() ? 0x90 : 0x30;
    }
    if (failed_) s |= 0x08;
    if (s != 0x90) std::fprintf(stderr, "tolu: printing aborted: %s\n", reason_.c_str());
    failed_ = false;
    return s;
}

void PrinterDevice::put(std::uint8_t byte) {
    in_job_ = true;
    if (failed_ || !open()) return;
    held_.push_back(byte);
    if (held_.size() >= CHUNK) drain(false);
}

void PrinterDevice::flush() {
    drain(true);
    if (!in_job_) close();
}

void PrinterDevice::reset() {
    drain(true); // the blank columns that finish a cancelled band too
    close();
    if (failed_) std::fprintf(stderr, "tolu: printing aborted: %s\n", reason_.c_str());
    in_job_ = false;
    failed_ = false;
}

} // namespace tolu::host
