// SPDX-License-Identifier: GPL-3.0-or-later
#include "cups_port.h"

#include "escp.h"
#include "render.h"

#include <cups/cups.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

namespace tolu::printers {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes of a raw job held before they are sent.
constexpr std::size_t CHUNK = 4096;
// A connection tried this long at a time; between tries, and while an
// answer is awaited this long, the host has its turn.
constexpr int TRY_MS = 500;
// After this many seconds without an answer libcups calls on_timeout(), so the host gets its turn
// about four times a second.
constexpr double TURN_S = 0.25;

bool ok(ipp_status_t s) {
    return s <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

std::string last_error() {
    const char* s = cupsLastErrorString();
    return s && *s ? s : "no reason given";
}

} // namespace

CupsPort::CupsPort(std::string queue, Format format, std::function<std::string()> title,
                   std::chrono::milliseconds patience)
    : queue_(std::move(queue)), format_(format), title_(std::move(title)), patience_(patience) {}

CupsPort::~CupsPort() {
    cancel_job();
    disconnect();
}

// Returning 1 lets libcups wait on, 0 makes it give up. The patience runs from asked_, so each
// request must set asked_ just before it is made.
int CupsPort::on_timeout(http_t*, void* self) {
    auto* port = static_cast<CupsPort*>(self);
    port->host_turn();
    return Clock::now() - port->asked_ < port->patience_ ? 1 : 0;
}

// The first reason is kept, as later failures in the same job mostly follow from it. The false
// returned lets callers fail and return in one statement.
bool CupsPort::fail(const std::string& why) {
    if (!failed_) reason_ = why;
    failed_ = true;
    return false;
}

std::string CupsPort::job_name() const {
    return name_ + "-" + std::to_string(job_);
}

bool CupsPort::connect() {
    if (http_) return true;
    const std::string server = cupsServer();
    const auto since = Clock::now();
    for (;;) {
        const auto tried = Clock::now();
        http_ = httpConnect2(server.c_str(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                             TRY_MS, nullptr);
        if (http_) break;
        // refused, or no such socket: no use trying again
        bool at_once = Clock::now() - tried < std::chrono::milliseconds(TRY_MS / 2);
        // A try that fails in under 250 ms counts as a refusal and ends the loop; a slower one has
        // timed out and is repeated until the patience is used up.
        if (at_once || Clock::now() - since >= patience_) {
            // A server name that begins with a slash is a local socket, so a missing file can be
            // named as the reason.
            std::string why = server[0] == '/' && ::access(server.c_str(), F_OK) != 0
                                  ? std::string("no such socket")
                                  : last_error();
            return fail("no print server (CUPS) at " + server + ": " + why +
                        " (is CUPS installed and running?)");
        }
        host_turn();
    }
    httpSetTimeout(http_, TURN_S, on_timeout, this);
    return true;
}

// job_ is left as it is, so that cancel_job() can still cancel the job over a new connection.
void CupsPort::disconnect() {
    if (http_) httpClose(http_);
    http_ = nullptr;
    document_ = false;
}

bool CupsPort::find_queue() {
    asked_ = Clock::now();
    cups_dest_t* d = cupsGetNamedDest(http_, queue_.empty() ? nullptr : queue_.c_str(), nullptr);
    if (!d) {
        if (queue_.empty())
            return fail("no default print queue (lpstat -d names it; lpadmin -d QUEUE sets one): " +
                        last_error());
        return fail("no print queue \"" + queue_ + "\" on the print server (lpstat -p lists " +
                    "them): " + last_error());
    }
    name_ = d->name;
    // The value points into the destination, so it is compared before cupsFreeDests() releases it.
    // A queue without this option counts as accepting.
    const char* accepting = cupsGetOption("printer-is-accepting-jobs", d->num_options, d->options);
    bool refuses = accepting && std::strcmp(accepting, "false") == 0;
    cupsFreeDests(1, d);
    if (refuses)
        return fail("the print queue " + name_ + " takes no jobs now (cupsaccept " + name_ +
                    " opens it again)");
    return true;
}

bool CupsPort::create_job(const char* format) {
    std::string title = title_ ? title_() : std::string("TOLU");
    asked_ = Clock::now();
    // job_ is set before the document is started: if the start fails, the job exists on the server
    // and cancel_job() can still find it.
    job_ = cupsCreateJob(http_, name_.c_str(), title.c_str(), 0, nullptr);
    if (job_ == 0) return fail("the print queue " + name_ + " refused the job: " + last_error());
    asked_ = Clock::now();
    if (cupsStartDocument(http_, name_.c_str(), job_, title.c_str(), format, 1) !=
        HTTP_STATUS_CONTINUE)
        return fail("the print server did not take the page of job " + job_name() + ": " +
                    last_error());
    document_ = true;
    return true;
}

bool CupsPort::send(const std::uint8_t* data, std::size_t n) {
    // Nothing to send is a success: a raw page of exactly 4096 bytes has already gone out by the
    // time status() sends the rest.
    if (n == 0) return true;
    if (!document_) return false;
    asked_ = Clock::now();
    if (cupsWriteRequestData(http_, reinterpret_cast<const char*>(data), n) != HTTP_STATUS_CONTINUE)
        return fail("the print server stopped taking job " + job_name() + ": " + last_error());
    return true;
}

bool CupsPort::finish_job() {
    asked_ = Clock::now();
    // Cleared before the answer is known, so a cancel after a failure here keeps the connection
    // instead of opening a new one.
    document_ = false;
    if (!ok(cupsFinishDocument(http_, name_.c_str())))
        return fail("the print server did not take job " + job_name() + ": " + last_error());
    // Cancelled on the server while it came (or at once): not printed.
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/jobs/%d", job_);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                 cupsUser());
    static const char* const wanted[] = {"job-state"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 1, nullptr,
                  wanted);
    asked_ = Clock::now();
    // cupsDoRequest() frees the request, so only the response is deleted here. Without a job-state
    // in the answer, state stays 0 and the job counts as taken.
    ipp_t* response = cupsDoRequest(http_, request, "/");
    int state = 0;
    if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        state = ippGetInteger(a, 0);
    ippDelete(response);
    const std::string job = job_name();
    // Cleared before the state is judged: a job that the server cancelled or aborted is over, and
    // cancel_job() then has nothing to do. Its name was saved above for the message.
    job_ = 0;
    if (state == IPP_JSTATE_CANCELED)
        return fail("job " + job + " was cancelled on the print server");
    if (state == IPP_JSTATE_ABORTED) return fail("job " + job + " was aborted by the print server");
    return true;
}

// The job given up: a document cut short is left with its connection, and
// the job cancelled on a fresh one.
void CupsPort::cancel_job() {
    if (job_ == 0) return;
    const std::string job = job_name();
    if (document_) disconnect();
    bool cancelled = false;
    std::string why;
    if (connect()) {
        asked_ = Clock::now();
        cancelled = ok(cupsCancelJob2(http_, name_.c_str(), job_, 0));
        if (!cancelled) why = last_error();
    } else {
        why = reason_;
    }
    // Cleared whether or not the cancel worked, so it is tried once and not again from the
    // destructor.
    job_ = 0;
    if (cancelled)
        std::fprintf(stderr, "tolu: print job %s cancelled on the print server\n", job.c_str());
    else
        std::fprintf(stderr, "tolu: print job %s could not be cancelled (cancel %s does it): %s\n",
                     job.c_str(), job.c_str(), why.c_str());
}

// Runs the held bytes through the virtual printer with its default setup; each page drawn is added
// to doc, whose output the callback collects in out.
std::string CupsPort::pdf() const {
    std::string out;
    escp::Pdf doc([&](std::string_view bytes) { out.append(bytes); }, true);
    escp::print(std::span<const unsigned char>(held_.data(), held_.size()), escp::PrinterSetup{},
                [&](escp::Page&& page) { doc.add(page); });
    doc.finish();
    return out;
}

// One call serves both ends of a job, and in_job_ tells them apart: put() sets it, so a status
// before any byte is the start and one after is the end.
std::uint8_t CupsPort::status() {
    if (!in_job_) {
        // the start of a job (or a second request before any byte)
        if (http_ && (job_ || format_ == Format::pdf)) return 0x90;
        failed_ = false;
        if (connect() && find_queue() && (format_ == Format::pdf || create_job(CUPS_FORMAT_RAW)))
            return 0x90;
        // create_job() may have made the job and failed afterwards, so it is cancelled before the
        // connection is closed.
        cancel_job();
        disconnect();
        std::fprintf(stderr, "tolu: printing aborted: %s\n", reason_.c_str());
        failed_ = false;
        return 0x30;
    }
    // the end: the page sent, and taken
    in_job_ = false;
    bool sent = !failed_;
    if (sent && format_ == Format::raw) {
        sent = send(held_.data(), held_.size()) && finish_job();
    } else if (sent) {
        std::string doc = pdf();
        // The PDF job is made only now that the page is complete. connect() returns at once if the
        // connection from the start is still open.
        sent = connect() && create_job(CUPS_FORMAT_PDF) &&
               send(reinterpret_cast<const std::uint8_t*>(doc.data()), doc.size()) && finish_job();
    }
    held_.clear();
    // Needs the connection, so it comes before disconnect(). It does nothing when no job was made
    // or the server has already ended it.
    if (!sent) cancel_job();
    disconnect();
    if (sent) return 0x90;
    std::fprintf(stderr, "tolu: printing aborted: %s\n", reason_.c_str());
    failed_ = false;
    return 0x98;
}

void CupsPort::put(std::uint8_t byte) {
    // Set even after a failure, so that the next status() is taken as the end of the job and
    // reports the error.
    in_job_ = true;
    if (failed_) return;
    held_.push_back(byte);
    if (format_ == Format::raw && held_.size() >= CHUNK) {
        // The result can be left aside: fail() records it in failed_, later bytes are then
        // dropped, and status() reports it at the end.
        send(held_.data(), held_.size());
        held_.clear();
    }
}

void CupsPort::flush() {
    // A PDF job has nothing to send early, since its bytes are drawn as a whole at the end.
    if (format_ != Format::raw || !document_ || failed_) return;
    send(held_.data(), held_.size());
    held_.clear();
}

void CupsPort::reset() {
    in_job_ = false;
    held_.clear();
    cancel_job();
    disconnect();
    // Cleared last, because the connect() inside cancel_job() can set it again; the next job must
    // start without it.
    failed_ = false;
}

} // namespace tolu::printers
