#include "printer_device.h"

#include "io/files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace tolu::host {

PrinterDevice::PrinterDevice(std::string path) : path_(std::move(path)) {}

PrinterDevice::~PrinterDevice() {
    flush();
    if (file_) std::fclose(file_);
}

// The links on the way are followed only where io::may_follow allows it;
// the file they lead to is opened as it was found (a link put in its place
// meanwhile is not followed).
bool PrinterDevice::open() {
    if (file_) return true;
    io::Target t = io::resolve(path_);
    refused_ = t.foreign_link ? io::unfollowed(t) : std::string();
    if (t.error || (t.exists && S_ISDIR(t.st.st_mode))) return false;
    // a file of its own is made where there is none; in /dev or /proc none is
    int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC;
    if (!t.system) flags |= O_NOFOLLOW | O_CREAT;
    int fd;
    do fd = ::open(t.file.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    file_ = ::fdopen(fd, "ab");
    if (!file_) ::close(fd);
    return file_ != nullptr;
}

std::uint8_t PrinterDevice::status() {
    flush();
    bool ready = open();
    if (!ready && !refused_.empty())
        std::fprintf(stderr, "tolu: %s: %s\n", path_.c_str(), refused_.c_str());
    std::uint8_t s = ready ? 0x90 : 0x30;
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
