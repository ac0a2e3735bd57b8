// SPDX-License-Identifier: GPL-3.0-or-later
// F10 on print queues of a real print server (CUPS's cupsd, started by the
// test in a folder of its own, on a socket there): the raw queue gets
// exactly the bytes tolu.prn gets, the PDF queue exactly the PDF that
// tolu-escp --upright --pdf makes of them, one job per page; every failure
// aborts the print, says why and loses nothing. Skipped, with the reason,
// where no cupsd can run (tests/support/cupsd.sh).
#include "cups_port.h"
#include "escp.h"
#include "run.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

using namespace tolu::e2e;
namespace fs = std::filesystem;

namespace {

// The print server, one for the suite, with the queues raw and pdf (the
// default) and a queue other tests make refuse jobs.
class Server {
  public:
    Server() {
        const std::string command = "bash \"" TOLU_CUPSD_SH "\" start \"" + dir_.path().string() +
                                    "\" 2>\"" + (dir_ / "start.err").string() + "\"";
        std::FILE* out = ::popen(command.c_str(), "r");
        char line[64] = {};
        bool got = out && std::fgets(line, sizeof line, out);
        int status = out ? ::pclose(out) : -1;
        if (!got || status != 0) {
            why_ = dir_.exists("start.err") ? dir_.read("start.err") : "cannot run cupsd.sh";
            return;
        }
        pid_ = std::atoi(line);
        socket_ = (dir_ / "cups.sock").string();
        for (const char* q : {"raw", "pdf", "closed"}) {
            if (lp(std::string("lpadmin -p ") + q + " -v tolutest:" + (dir_ / "jobs").string() +
                   "/" + q + " -E 2>/dev/null") != 0)
                why_ = std::string("lpadmin could not make the queue ") + q;
        }
        if (lp("lpadmin -d pdf") != 0 || lp("cupsreject closed") != 0) why_ = "lpadmin failed";
    }
    ~Server() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            for (int i = 0; i < 100 && ::kill(pid_, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    // Empty when it runs; else why it does not.
    const std::string& why_not() const { return why_; }
    const std::string& socket() const { return socket_; }
    int lp(const std::string& command) const {
        return std::system(
            ("PATH=$PATH:/usr/sbin CUPS_SERVER=\"" + socket_ + "\" " + command + " >/dev/null")
                .c_str());
    }
    // The jobs a queue's device got, by job number: their bytes (once the
    // server has handed each to its device).
    std::vector<std::string> jobs(const std::string& queue, std::size_t at_least = 0) const {
        std::vector<std::string> out;
        for (int tries = 0; tries < 200; ++tries) {
            out.clear();
            std::vector<std::pair<int, std::string>> found;
            for (const auto& e : fs::directory_iterator(dir_ / "jobs")) {
                std::string name = e.path().filename().string();
                if (name.rfind(queue + "-", 0) != 0 ||
                    name.find_first_not_of("0123456789", queue.size() + 1) != std::string::npos)
                    continue;
                found.emplace_back(std::stoi(name.substr(queue.size() + 1)), name);
            }
            std::sort(found.begin(), found.end());
            for (auto& [n, name] : found) out.push_back(dir_.read("jobs/" + name));
            if (out.size() >= at_least) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return out;
    }
    std::string type_of_last(const std::string& queue) const {
        std::string type;
        int last = -1;
        for (const auto& e : fs::directory_iterator(dir_ / "jobs")) {
            std::string name = e.path().filename().string();
            if (name.rfind(queue + "-", 0) != 0 || e.path().extension() != ".type") continue;
            int n = std::stoi(name.substr(queue.size() + 1));
            if (n > last) last = n, type = dir_.read("jobs/" + name);
        }
        return type;
    }
    void forget_jobs() const {
        for (const auto& e : fs::directory_iterator(dir_ / "jobs")) fs::remove(e.path());
    }
    // The state of the queue's last job (IPP job-state: 7 cancelled, 9 done).
    int last_job_state(const std::string& queue) const {
        cupsSetServer(socket_.c_str());
        cups_job_t* list = nullptr;
        int n = cupsGetJobs2(CUPS_HTTP_DEFAULT, &list, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        int state = 0, id = 0;
        for (int i = 0; i < n; ++i)
            if (list[i].id > id) id = list[i].id, state = list[i].state;
        cupsFreeJobs(n, list);
        return state;
    }

  private:
    TempDir dir_;
    std::string why_, socket_;
    pid_t pid_ = -1;
};

Server* server = nullptr;

class CupsQueues : public testing::Test {
  protected:
    static void SetUpTestSuite() { server = new Server; }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server->why_not().empty()) GTEST_SKIP() << "no print server: " << server->why_not();
        server->forget_jobs();
    }
    // tolu-script with the printer P, in its own folder; HOME there too (no
    // user's lpoptions).
    tolu::e2e::Run print(const std::string& keys, const std::string& printer, TempDir& dir,
                         const std::string& cups_server = "") {
        RunOptions o;
        o.env = {"CUPS_SERVER=" + (cups_server.empty() ? server->socket() : cups_server),
                 "HOME=" + dir.path().string()};
        return run_script(keys, dir, {"--printer", printer}, o);
    }
};

const char* const PAGE = "<F5>Printing on a queue: English,<F5><Enter>ahulxA kgct W<F5> 123";

// What tolu-escp --upright --pdf makes of the printer file in dir.
std::string virtual_pdf(const TempDir& dir) {
    std::string command = "cd \"" + dir.path().string() +
                          "\" && \"" TOLU_ESCP_TOOL
                          "\" --upright --pdf page.pdf tolu.prn 2>/dev/null";
    if (std::system(command.c_str()) != 0) return "tolu-escp failed";
    return dir.read("page.pdf");
}

TEST_F(CupsQueues, TheRawQueueGetsTheBytesOfTheFile) {
    TempDir file, queue;
    const std::string keys = std::string(PAGE) + "<F10><shot 1.png>!<F10>";
    run_script(keys, file);
    auto run = print(keys, "raw:raw", queue);
    EXPECT_EQ(run.err, "beep 1000 Hz 1 s\nbeep 1000 Hz 1 s\n");
    std::string prn = file.read("tolu.prn");
    ASSERT_EQ(prn.size(), 2 * 65184u);
    std::vector<std::string> jobs = server->jobs("raw", 2);
    ASSERT_EQ(jobs.size(), 2u); // one job per page
    EXPECT_TRUE(jobs[0] + jobs[1] == prn);
    EXPECT_EQ(server->type_of_last("raw"), "application/vnd.cups-raw\n");
    EXPECT_FALSE(queue.exists("tolu.prn"));
}

TEST_F(CupsQueues, ThePdfQueueGetsTheVirtualPrintersPdf) {
    TempDir file;
    run_script(std::string(PAGE) + "<F10>", file);
    const std::string want = virtual_pdf(file);
    ASSERT_EQ(want.rfind("%PDF-", 0), 0u);
    for (const char* printer : {"pdf:pdf", "pdf"}) { // the queue, and the default one
        SCOPED_TRACE(printer);
        server->forget_jobs();
        TempDir queue;
        auto run = print(std::string(PAGE) + "<F10>", printer, queue);
        EXPECT_EQ(run.err, "beep 1000 Hz 1 s\n");
        std::vector<std::string> jobs = server->jobs("pdf", 1);
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_TRUE(jobs[0] == want) << jobs[0].size() << " bytes, not " << want.size();
        EXPECT_EQ(server->type_of_last("pdf"), "application/pdf\n");
    }
}

// Every failure: "Printing Aborted." (the beep, nothing printed), the reason
// on standard error, the document as it was: F4 then saves the text.
TEST_F(CupsQueues, FailuresAreSaidAndLoseNothing) {
    struct Case {
        const char* what;
        const char* printer;
        std::string server;
        std::string reason;
    };
    TempDir nowhere;
    const Case cases[] = {
        {"no print server", "raw:raw", (nowhere / "cups.sock").string(),
         "tolu: printing aborted: no print server (CUPS) at " + (nowhere / "cups.sock").string() +
             ": no such socket (is CUPS installed and running?)\n"},
        {"no print server, PDF", "pdf", (nowhere / "cups.sock").string(),
         "tolu: printing aborted: no print server (CUPS) at " + (nowhere / "cups.sock").string() +
             ": no such socket (is CUPS installed and running?)\n"},
        {"an unknown queue", "raw:nosuch", "",
         "tolu: printing aborted: no print queue \"nosuch\" on the print server (lpstat -p lists "
         "them): The printer or class does not exist.\n"},
        {"an unknown queue, PDF", "pdf:nosuch", "",
         "tolu: printing aborted: no print queue \"nosuch\" on the print server (lpstat -p lists "
         "them): The printer or class does not exist.\n"},
        {"a queue that refuses jobs", "raw:closed", "",
         "tolu: printing aborted: the print queue closed takes no jobs now (cupsaccept closed "
         "opens it again)\n"},
        {"a queue that refuses jobs, PDF", "pdf:closed", "",
         "tolu: printing aborted: the print queue closed takes no jobs now (cupsaccept closed "
         "opens it again)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        auto run = print("kept<F10><shot after.png><F4>kept<Enter>", c.printer, dir, c.server);
        EXPECT_EQ(run.status, 3);
        EXPECT_EQ(run.err, c.reason + "beep 1000 Hz 1 s\n");
        EXPECT_EQ(dir.read("kept.tlu"), "kept");
        EXPECT_FALSE(dir.exists("tolu.prn"));
    }
    EXPECT_TRUE(server->jobs("closed").empty());
}

// A job cancelled on the server while it comes: the page did not print.
TEST_F(CupsQueues, AJobCancelledOnTheServerAbortsThePrint) {
    setenv("CUPS_SERVER", server->socket().c_str(), 1);
    for (auto format : {tolu::printers::CupsPort::Format::raw}) {
        tolu::printers::CupsPort port("raw", format, [] { return std::string("test"); });
        ASSERT_EQ(port.status(), 0x90);
        for (int i = 0; i < 10000; ++i) port.put('a');
        ASSERT_EQ(server->lp("cancel -a raw"), 0);
        for (int i = 0; i < 10000; ++i) port.put('b');
        testing::internal::CaptureStderr();
        EXPECT_EQ(port.status(), 0x98);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("was cancelled on the print server"), std::string::npos) << err;
    }
    EXPECT_TRUE(server->jobs("raw").empty());
}

// Esc while the page prints cancels the job on the server as well.
TEST_F(CupsQueues, EscCancelsTheJob) {
    TempDir dir;
    auto run = print("ab<F10><Esc>", "raw:raw", dir);
    EXPECT_NE(run.err.find("tolu: print job raw-"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" cancelled on the print server\n"), std::string::npos) << run.err;
    EXPECT_EQ(server->last_job_state("raw"), IPP_JSTATE_CANCELED);
    EXPECT_TRUE(server->jobs("raw").empty());
}

} // namespace
