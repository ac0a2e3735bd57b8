// SPDX-License-Identifier: GPL-3.0-or-later
// The browser host: the editor in a canvas of the page, keys from the page's
// key events as the PC BIOS reports them, the speaker through WebAudio, the
// editor's folder in the browser's own storage. Every wait (a key, a pause,
// the print loop's key test) gives the browser its turn (ASYNCIFY), so that
// the page never freezes.
#pragma once

#include "clipboard.h"
#include "machine/host.h"
#include "machine/printer_device.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

namespace tolu::web {

// The folders of the page's file system: the editor's (each document kept in
// the browser's IndexedDB by the page) and the one of the fonts and the help,
// shipped with the page.
constexpr const char DOCUMENTS[] = "/documents";
constexpr const char DATA[] = "/tolu";

class WebHost final : public host::Host {
  public:
    WebHost();

    std::string open_display() override;
    void close_display() override;
    host::Key read_key(const host::Frame& frame) override;
    host::Key read_console_key(const host::Frame& frame) override;
    bool key_waiting(const host::Frame& frame) override;
    void speaker(int hz) override;
    void pause(const host::Frame& frame, unsigned ms) override;
    [[noreturn]] void terminate(int status) override;

    io::FileOps& files() override { return files_; }
    host::PrinterPort& printer() override;
    std::string datadir() override { return DATA; }

    // The end of the program: the folder stored, the page told.
    void finish(int status);

  private:
    // The file operations of a save: a document goes to the browser's
    // storage before it takes its place in the folder (a save the browser
    // refused fails); the page hears of the other files they changed at the
    // editor's next wait.
    struct Files final : io::FileOps {
        bool rename(const std::string& from, const std::string& to) override;
        void remove(const std::string& path) override;
        // The page keeps another tab's version of a document by itself
        // (folder.js, commitDocument), by the stamps of its storage.
        bool compare_before_saving() override { return false; }
        std::set<std::string> changed; // absolute paths
    };
    // The printer file, tolu.prn in the editor's folder.
    struct Printer final : host::PrinterPort {
        explicit Printer(const std::string& path) : device(path) {}
        std::uint8_t status() override { return device.status(); }
        void put(std::uint8_t byte) override;
        void flush() override { device.flush(); }
        void reset() override { device.reset(); }
        host::PrinterDevice device;
        bool printed = false;
    };

    host::Key next_key(const host::Frame& frame, bool main_loop);
    // Hands what the page has queued (keys, pastes) to input_.
    void take_events();
    // What the page has to hear about and to keep once the editor waits.
    void settle();
    void present(const host::Frame& frame);
    // Gives the browser its turn for at most ms milliseconds (-1: until an
    // event comes); true when an event is queued.
    bool wait(int ms);

    Files files_;
    std::unique_ptr<Printer> printer_;
    clipboard::Input input_; // the page's keys and pastes, in order
    double yielded_at_ = 0;
};

} // namespace tolu::web
