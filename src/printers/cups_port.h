// SPDX-License-Identifier: GPL-3.0-or-later
// A print queue of the system (CUPS, through libcups) as the printer port:
// one job per page printed. Raw: the ESC/P bytes go to the queue as they
// are printed, for a 9-pin printer. PDF: the page as the virtual printer
// (tolu-escp) draws it, upright, for any other printer; sent once the page
// is complete.
#pragma once

#include "machine/printer_device.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

typedef struct _http_s http_t;

namespace tolu::printers {

class CupsPort final : public host::PrinterPort {
  public:
    enum class Format { raw, pdf };
    // queue "" (PDF only): the default destination. patience: how long the
    // server may give no answer before the job fails.
    CupsPort(std::string queue, Format format, std::function<std::string()> title,
             std::chrono::milliseconds patience = std::chrono::seconds(30));
    ~CupsPort() override;
    CupsPort(const CupsPort&) = delete;
    CupsPort& operator=(const CupsPort&) = delete;

    // The start of a job: the server reached and the queue there, taking
    // jobs (a raw job is made on it at once), else out of paper (30h). The
    // end: the job sent and accepted and not cancelled on the server (90h),
    // else an I/O error (98h). The reason of a failure on standard error.
    std::uint8_t status() override;
    void put(std::uint8_t byte) override;
    void flush() override;
    // Esc: the job is cancelled on the server too.
    void reset() override;

  private:
    bool connect();
    void disconnect();
    bool find_queue();
    bool create_job(const char* format);
    bool send(const std::uint8_t* data, std::size_t n);
    bool finish_job();
    void cancel_job();
    // The job's bytes as the virtual printer's PDF.
    std::string pdf() const;
    bool fail(const std::string& why);
    std::string job_name() const;
    static int on_timeout(http_t* http, void* self);

    std::string queue_; // as asked for
    Format format_;
    std::function<std::string()> title_;
    std::chrono::milliseconds patience_;

    http_t* http_ = nullptr;
    std::string name_;      // the queue found (the default's own name)
    int job_ = 0;           // the job on the server
    bool document_ = false; // its document is being sent
    bool in_job_ = false;   // bytes put since the last status
    bool failed_ = false;
    std::string reason_;
    std::vector<std::uint8_t> held_;              // raw: not yet sent; PDF: the whole job
    std::chrono::steady_clock::time_point asked_; // the server's answer awaited since
};

} // namespace tolu::printers
