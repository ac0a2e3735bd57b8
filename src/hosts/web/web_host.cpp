// SPDX-License-Identifier: GPL-3.0-or-later
#include "web_host.h"

#include "page_calls.h"

#include <emscripten.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace tolu::web {
namespace {

// The page's side (page/editor.js, Module.page): the canvas, the queue of key
// and paste events, the speaker, the storage.
// clang-format off
EM_JS(void, js_display, (int on), { Module.page.display(on); });
// The frame as RGBA bytes, 640 x 480.
EM_JS(void, js_present, (const std::uint32_t* rgba), {
    Module.page.present(new Uint8ClampedArray(HEAPU8.buffer, rgba, 640 * 480 * 4));
});
// Resolves once an event is queued, or after ms milliseconds (-1: no limit).
EM_ASYNC_JS(int, js_wait, (int ms), { return await Module.page.wait(ms); });
EM_ASYNC_JS(void, js_sleep, (int ms), { await new Promise(done => setTimeout(done, ms)); });
// The kind of the first queued event (0 none, 1 a key, 2 a paste, 3 typed
// text, 4 the text being composed).
EM_JS(int, js_peek, (), { return Module.page.peek(); });
// Takes it: a key as ascii | scan << 8; a paste gives its text to js_text,
// and so do typed text, which returns how many characters it replaces, and
// the text being composed.
EM_JS(int, js_take, (), { return Module.page.take(); });
// Its UTF-8 bytes, a NUL among them kept: their number goes to *length.
EM_JS(char*, js_text, (int* length), {
    const text = Module.page.pasted();
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    HEAP32[length >> 2] = size - 1;
    return out;
});
EM_JS(void, js_speaker, (int hz), { Module.page.speaker(hz); });
EM_JS(void, js_refused, (const char* why), { Module.page.refused(UTF8ToString(why)); });
// Writes the files of these paths (one a line) through to the browser's
// storage, or deletes them there when they are gone.
EM_ASYNC_JS(void, js_store, (const char* paths), { await Module.page.store(UTF8ToString(paths)); });
EM_JS(void, js_printed, (), { Module.page.printed(); });
// Keeps a document in the browser's storage before it is put in place in the
// folder: 1 once the browser has it, 0 when it refused (a full quota, storage
// gone); the page then says why.
EM_ASYNC_JS(int, js_keep, (const char* name, const char* bytes, int size), {
    const data = HEAPU8.slice(bytes, bytes + size);
    return await Module.page.keep(UTF8ToString(name), data);
});
EM_JS(void, js_ended, (int status), { Module.page.ended(status); });
// clang-format on

constexpr int KEY = 1, TEXT = 3, COMPOSED = 4; // else a paste
// The longest the editor runs without letting the browser see to its events.
constexpr double TURN_MS = 20;

std::string absolute(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// A document of the folder, by its name there; empty for anything else (a
// path elsewhere, a save's temporary, the printer file).
std::string document_name(const std::string& path) {
    std::filesystem::path p(absolute(path));
    std::string name = p.filename().string();
    if (p.parent_path() != DOCUMENTS || name.empty() || name == "tolu.prn") return {};
    if (name.front() == '.' && name.find(".tolu-save-") != std::string::npos) return {};
    return name;
}

} // namespace

// The last step of a save: the new text goes to the browser's storage first,
// and only once it is kept there does it take the document's place, so a
// save that the browser refused fails as a failed write does (the document
// stays unsaved, the file in the folder as it was).
bool WebHost::Files::rename(const std::string& from, const std::string& to) {
    std::string name = document_name(to);
    if (!name.empty()) {
        io::SmallFile text = io::read_small_file(from, std::size_t{1} << 20);
        if (text.status != io::SmallFile::Status::ok || text.longer) return false;
        if (!js_keep(name.c_str(), text.bytes.data(), static_cast<int>(text.bytes.size())))
            return false;
    }
    if (!FileOps::rename(from, to)) return false;
    changed.insert(absolute(from));
    if (name.empty()) changed.insert(absolute(to)); // a document is kept already
    return true;
}

void WebHost::Files::remove(const std::string& path) {
    FileOps::remove(path);
    changed.insert(absolute(path));
}

void WebHost::Printer::put(std::uint8_t byte) {
    device.put(byte);
    printed = true;
}

host::PrinterPort& WebHost::printer() {
    if (!printer_) printer_ = std::make_unique<Printer>(std::string(DOCUMENTS) + "/tolu.prn");
    return *printer_;
}

std::string WebHost::open_display() {
    js_display(1);
    return {};
}

void WebHost::close_display() {
    js_display(0);
}

// The palette is applied here rather than in the page's script, which is
// slow while it is still cold: the first frame comes sooner.
void WebHost::present(const host::Frame& frame) {
    static const auto words = [] {
        std::array<std::uint32_t, 16> w{};
        for (std::size_t i = 0; i < w.size(); ++i) {
            std::uint32_t rgb = host::vga_palette[i];
            w[i] = 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
        }
        return w;
    }();
    static std::uint32_t rgba[host::WIDTH * host::HEIGHT];
    for (int i = 0; i < host::WIDTH * host::HEIGHT; ++i) rgba[i] = words[frame.px[i] & 15];
    js_present(rgba);
}

bool WebHost::wait(int ms) {
    bool queued = js_wait(ms) != 0;
    yielded_at_ = emscripten_get_now();
    return queued;
}

void WebHost::settle() {
    bool printed = printer_ && printer_->printed;
    if (files_.changed.empty() && !printed) return;
    std::string paths;
    for (const std::string& p : files_.changed) paths += p + '\n';
    files_.changed.clear();
    if (printed) {
        printer_->flush();
        printer_->printed = false;
        paths += printer_->device.path() + '\n';
    }
    js_store(paths.c_str());
    if (printed) js_printed();
}

// The page copies through its own call (tolu_copy): no copy comes this way.
WebHost::WebHost()
    : input_(clipboard::Input::Hooks{
                 [](const std::string&) { return std::string("the page copies by itself"); },
                 [](const std::string& reason) { js_refused(reason.c_str()); }},
             DATA) {}

void WebHost::take_events() {
    while (int kind = js_peek()) {
        int event = js_take();
        if (kind == KEY) {
            input_.key(host::Key{static_cast<std::uint8_t>(event & 0xFF),
                                 static_cast<std::uint8_t>((event >> 8) & 0xFF)});
        } else {
            int length = 0;
            char* text = js_text(&length);
            std::string pasted(text, static_cast<std::size_t>(length));
            std::free(text);
            if (kind == TEXT)
                input_.text(std::move(pasted), static_cast<std::size_t>(event & 0xFFFF));
            else if (kind == COMPOSED)
                input_.compose(std::move(pasted));
            else
                input_.paste(std::move(pasted));
        }
    }
}

host::Key WebHost::read_key(const host::Frame& frame) {
    return next_key(frame, true);
}

host::Key WebHost::read_console_key(const host::Frame& frame) {
    return next_key(frame, false);
}

// The keys and pastes as clipboard::Input hands them over; while a paste is
// typed the browser still has its turn now and then.
host::Key WebHost::next_key(const host::Frame& frame, bool main_loop) {
    settle();
    for (;;) {
        take_events();
        if (std::optional<host::Key> k = input_.next(main_loop)) {
            if (emscripten_get_now() - yielded_at_ >= TURN_MS) {
                present(frame);
                wait(0);
            }
            return *k;
        }
        present(frame);
        wait(-1);
    }
}

bool WebHost::key_waiting(const host::Frame& frame) {
    if (emscripten_get_now() - yielded_at_ >= TURN_MS) {
        present(frame);
        wait(0);
    }
    take_events();
    return input_.key_waiting();
}

void WebHost::speaker(int hz) {
    js_speaker(hz < 0 ? 0 : hz);
}

void WebHost::pause(const host::Frame& frame, unsigned ms) {
    present(frame);
    js_sleep(static_cast<int>(ms));
    yielded_at_ = emscripten_get_now();
}

void WebHost::finish(int status) {
    settle();
    js_speaker(0);
    js_ended(status);
}

void WebHost::terminate(int status) {
    finish(status);
    emscripten_force_exit(status);
    __builtin_unreachable();
}

} // namespace tolu::web
