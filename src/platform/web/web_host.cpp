#include "web_host.h"

#include <emscripten.h>

#include <cstdlib>
#include <utility>

namespace tolu::web {
namespace {

// The page's side (page/page.js, Module.page): the canvas, the queue of key
// and paste events, the speaker, the storage.
// clang-format off
EM_JS(void, js_display, (int on), { Module.page.display(on); });
EM_JS(void, js_present, (const std::uint8_t* px), {
    Module.page.present(HEAPU8.subarray(px, px + 640 * 480));
});
// Resolves once an event is queued, or after ms milliseconds (-1: no limit).
EM_ASYNC_JS(int, js_wait, (int ms), { return await Module.page.wait(ms); });
EM_ASYNC_JS(void, js_sleep, (int ms), { await new Promise(done => setTimeout(done, ms)); });
// The kind of the first queued event (0 none, 1 a key, 2 a paste).
EM_JS(int, js_peek, (), { return Module.page.peek(); });
// Takes it: a key as ascii | scan << 8; a paste gives its text to js_text.
EM_JS(int, js_take, (), { return Module.page.take(); });
EM_JS(char*, js_text, (), {
    const text = Module.page.pasted();
    const size = lengthBytesUTF8(text) + 1;
    const out = _malloc(size);
    stringToUTF8(text, out, size);
    return out;
});
EM_JS(void, js_speaker, (int hz), { Module.page.speaker(hz); });
EM_JS(void, js_refused, (const char* why), { Module.page.refused(UTF8ToString(why)); });
EM_ASYNC_JS(void, js_store, (), { await Module.page.store(); });
EM_JS(void, js_printed, (), { Module.page.printed(); });
EM_JS(void, js_ended, (int status), { Module.page.ended(status); });
// clang-format on

constexpr int KEY = 1, PASTE = 2;
// The longest the editor runs without letting the browser see to its events.
constexpr double TURN_MS = 20;

} // namespace

WebHost::WebHost(const text::Table* table) : table_(table) {}

bool WebHost::Files::rename(const std::string& from, const std::string& to) {
    changed = true;
    return FileOps::rename(from, to);
}

void WebHost::Files::remove(const std::string& path) {
    changed = true;
    FileOps::remove(path);
}

void WebHost::Printer::put(std::uint8_t byte) {
    device.put(byte);
    printed = true;
}

PrinterPort& WebHost::printer() {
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

void WebHost::present(const host::Frame& frame) {
    js_present(frame.px);
}

bool WebHost::wait(int ms) {
    bool queued = js_wait(ms) != 0;
    yielded_at_ = emscripten_get_now();
    return queued;
}

void WebHost::settle() {
    bool printed = printer_ && printer_->printed;
    if (!files_.changed && !printed) return;
    if (printer_) printer_->flush();
    files_.changed = false;
    if (printer_) printer_->printed = false;
    js_store();
    if (printed) js_printed();
}

void WebHost::refuse(const std::string& reason, const std::string& notice) {
    js_refused(reason.c_str());
    if (!notice.empty()) notice_.show(notice);
}

host::Key WebHost::read_key(const host::Frame& frame) {
    return next_key(frame, true);
}

host::Key WebHost::read_console_key(const host::Frame& frame) {
    return next_key(frame, false);
}

// The main loop takes the keys of a paste first; the dialogs and any-key
// waits see only keys from the keyboard, and a paste while one of them waits
// types nothing.
host::Key WebHost::next_key(const host::Frame& frame, bool main_loop) {
    settle();
    for (;;) {
        if (main_loop && !typed_.empty()) {
            if (emscripten_get_now() - yielded_at_ >= TURN_MS) {
                present(frame);
                wait(0);
            }
            host::Key k = typed_.front();
            typed_.pop_front();
            return k;
        }
        if (main_loop && !typed_notice_.empty()) notice_.show(std::exchange(typed_notice_, {}));
        if (js_peek() == 0) {
            present(frame);
            wait(-1);
            continue;
        }
        int event = js_take();
        if ((event >> 16) == KEY) {
            if (main_loop) notice_.clear();
            return host::Key{static_cast<std::uint8_t>(event & 0xFF),
                             static_cast<std::uint8_t>((event >> 8) & 0xFF)};
        }
        char* text = js_text();
        std::string pasted(text);
        std::free(text);
        if (!main_loop) {
            refuse("Not pasted: the editor is waiting for an answer in a box.", "");
            continue;
        }
        notice_.clear();
        if (!table_) {
            refuse("Not pasted: the converter's font table could not be read.", "");
            continue;
        }
        clipboard::Paste p = clipboard::keys_for(pasted, *table_, clipboard::cursor());
        if (p.refused) {
            refuse("Not pasted: " + p.reason, p.notice);
            continue;
        }
        typed_.assign(p.keys.begin(), p.keys.end());
        typed_notice_ = p.notice;
    }
}

bool WebHost::key_waiting(const host::Frame& frame) {
    if (emscripten_get_now() - yielded_at_ >= TURN_MS) {
        present(frame);
        wait(0);
    }
    // A paste is no key: while the editor only looks for one (the print
    // loop's Esc) it is not taken.
    while (js_peek() == PASTE) {
        js_take();
        std::free(js_text());
        refuse("Not pasted: the editor is busy.", "");
    }
    return js_peek() == KEY;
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
