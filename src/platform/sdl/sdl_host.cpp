#include "sdl_host.h"

#include "keymap.h"
#include "lost_display.h"
#include "io/datadir.h"
#include "platform/keys.h"
#include "platform/signals.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace tolu::sdl {
namespace {

constexpr host::Key ESC{27, host::scan::ESC};

// SDL's reason when the last paste found no text, if it gave one. A text
// larger than its owner hands over in one piece (xclip: from 1 MiB under
// Xvfb, whose largest request is 16 MB; more on other servers) comes in
// parts (INCR), which SDL 2's X11 clipboard does not take:
// it gives an empty text, at once without a reason or after a second with
// "Selection timeout" (while the owner still waits on the first try).
std::string nothing_pasted;

// ---- the end from outside ----------------------------------------------------

[[noreturn]] void display_lost(const char* what) {
    host::rescue();
    std::fprintf(stderr, "tolu: %s\n", what);
    std::fflush(nullptr);
    std::_Exit(DISPLAY_LOST);
}

} // namespace

SdlHost::SdlHost(std::string data) : data_(std::move(data)) {
    host::ignore_write_signals();
    host::block_ending_signals();
    std::thread([this] { watch_signals(); }).detach();
}

void SdlHost::watch_signals() {
    int sig = host::wait_for_ending_signal();
    pending_signal_.store(sig);
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    // Without a window the editor is starting or has ended: nothing to rescue.
    if (!events_up_.load() || SDL_PushEvent(&e) < 0) host::end_by_signal(sig);
}

void SdlHost::check_signal() {
    if (int sig = pending_signal_.load()) {
        host::rescue();
        shutdown();
        host::end_by_signal(sig);
    }
}

std::string SdlHost::open_display() {
    std::string why = screen_.open();
    if (why.empty()) {
        on_lost_display(display_lost);
        events_up_.store(true);
    }
    return why;
}

void SdlHost::close_display() {
    events_up_.store(false);
    screen_.close();
}

void SdlHost::push(host::Key k) {
    keys_.push_back(Input{Input::Kind::key, k, {}});
}

void SdlHost::present(const host::Frame& frame) {
    screen_.show(frame);
    presented_at_ = SDL_GetTicks64();
    unshown_ = false;
}

void SdlHost::present_if_due(const host::Frame& frame) {
    if (unshown_ && SDL_GetTicks64() - presented_at_ >= screen_.refresh_ms()) present(frame);
}

void SdlHost::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
        if (is_fullscreen_toggle(e.key.keysym)) {
            if (!e.key.repeat) screen_.toggle_fullscreen();
        } else if (Clipboard c = clipboard_command(e.key.keysym); c == Clipboard::copy) {
            keys_.push_back(Input{Input::Kind::copy, {}, {}});
        } else if (c == Clipboard::paste) {
            SDL_ClearError();
            std::string text;
            if (char* t = SDL_GetClipboardText()) {
                text = t;
                SDL_free(t);
            }
            if (text.empty()) nothing_pasted = SDL_GetError();
            keys_.push_back(Input{Input::Kind::paste, {}, std::move(text)});
        } else if (auto k = bios_key(e.key.keysym)) {
            push(*k);
        }
        break;
    case SDL_QUIT: // the window closed: the exit question (one at a time)
        if (std::none_of(keys_.begin(), keys_.end(),
                         [](const Input& in) { return in.kind == Input::Kind::close; }))
            keys_.push_back(Input{Input::Kind::close, {}, {}});
        break;
    case SDL_USEREVENT: // from watch_signals
        check_signal();
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            screen_.redraw();
            unshown_ = true;
            break;
        default:
            break;
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        screen_.reset();
        unshown_ = true;
        break;
    default:
        break;
    }
}

void SdlHost::pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) handle(e);
}

void SdlHost::wait(const host::Frame& frame, std::uint64_t end) {
    bool rested = false;
    for (;;) {
        if (end == 0 && !keys_.empty()) return;
        const std::uint64_t now = SDL_GetTicks64();
        if (end != 0 && now >= end) return;
        // The frame is shown at once when the last show is a refresh ago,
        // else at the next refresh unless a key comes first.
        std::uint64_t until = end;
        if (std::uint64_t b = beep_due(); b != 0 && (until == 0 || b < until)) until = b;
        if (unshown_) {
            const std::uint64_t due = presented_at_ + screen_.refresh_ms();
            if (now >= due) {
                present(frame);
                continue;
            }
            if (until == 0 || due < until) until = due;
        } else if (end == 0 && !rested) {
            speaker_.rest();
            rested = true;
        }
        SDL_Event e;
        if (until != 0) {
            if (SDL_WaitEventTimeout(&e, static_cast<int>(until - now))) handle(e);
        } else if (SDL_WaitEvent(&e)) {
            handle(e);
        } else {
            std::fprintf(stderr, "tolu: %s\n", SDL_GetError());
            push(ESC);
        }
    }
}

// Without a window keys come from standard input; its end reads as Esc.
host::Key SdlHost::console_key() {
    int c = std::getchar();
    if (c == EOF) return ESC;
    if (c == '\n' || c == '\r') return *host::named_key("Enter");
    if (c == 8 || c == 127) return *host::named_key("BS");
    if (c == '\t') return *host::named_key("Tab");
    if (c == 27) return ESC;
    if (c >= 1 && c <= 26) return *host::ctrl_key(static_cast<char>('a' + c - 1));
    if (auto k = host::key_for_char(static_cast<char>(c))) return *k;
    return host::Key{static_cast<std::uint8_t>(c), 0};
}

// While keys are queued the editor goes on without a present in between,
// but for one a display refresh; when it waits for a key, the window shows
// the frame.
host::Key SdlHost::read_key(const host::Frame& frame) {
    return next_key(frame, true);
}

host::Key SdlHost::read_console_key(const host::Frame& frame) {
    return next_key(frame, false);
}

// The main loop is given the keys of a paste; a paste while a dialog or an
// any-key wait reads types nothing.
host::Key SdlHost::next_key(const host::Frame& frame, bool main_loop) {
    check_signal();
    for (;;) {
        if (keys_.empty() && !screen_.is_open()) return console_key();
        if (screen_.is_open()) {
            pump();
            if (keys_.empty())
                wait(frame, 0);
            else
                present_if_due(frame);
        }
        Input in = std::move(keys_.front());
        keys_.pop_front();
        unshown_ = true;
        if (in.kind == Input::Kind::close) {
            // Esc to the main loop, which asks whether to leave; in a box
            // it would answer a question the user has not seen yet.
            if (main_loop) {
                notice_.clear();
                return ESC;
            }
        } else if (in.kind == Input::Kind::copy) {
            copy();
        } else if (in.kind == Input::Kind::paste) {
            paste(in.text, main_loop);
        } else if (in.kind == Input::Kind::notice) {
            notice_.show(in.text);
        } else {
            if (main_loop) notice_.clear();
            return in.key;
        }
    }
}

bool SdlHost::key_waiting(const host::Frame& frame) {
    check_signal();
    if (screen_.is_open()) {
        pump();
        beep_due();
        present_if_due(frame);
        unshown_ = true;
    }
    // Only keys count; a copy is made now, a paste while the editor only
    // looks for a key (the print loop's Esc) types nothing, a close waits
    // for the main loop.
    while (!keys_.empty() && keys_.front().kind != Input::Kind::key) {
        if (keys_.front().kind == Input::Kind::close) return false;
        if (keys_.front().kind == Input::Kind::copy)
            copy();
        else if (keys_.front().kind == Input::Kind::notice)
            notice_.show(keys_.front().text);
        else
            refuse("not pasted: the editor is busy", "");
        keys_.pop_front();
    }
    return !keys_.empty();
}

const text::Table* SdlHost::converter() {
    if (!table_tried_) {
        table_tried_ = true;
        // where the fonts are looked for, else the build tree's
        std::string source = io::find_data("tolu-font.txt", data_);
        if (source.empty()) source = TOLU_TEXT_FONT;
        try {
            table_ = std::make_unique<text::Table>(text::read_table(source));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tolu: no copy and paste: %s\n", e.what());
        }
    }
    return table_.get();
}

void SdlHost::copy() {
    const text::Table* t = converter();
    if (!t) return refuse("not copied: the converter's font table could not be read", "");
    if (SDL_SetClipboardText(clipboard::document_text(*t).c_str()) != 0)
        refuse(std::string("not copied: the clipboard did not take the text: ") + SDL_GetError(),
               "");
}

void SdlHost::paste(const std::string& text, bool main_loop) {
    if (!main_loop) return refuse("not pasted: the editor is waiting for an answer in a box", "");
    notice_.clear();
    if (text.empty())
        return refuse("not pasted: no text came from the clipboard" +
                          (nothing_pasted.empty() ? "" : " (" + nothing_pasted + ")") +
                          ": it holds none, or a text too large to be handed over in one piece "
                          "(from about a megabyte, by the X server), which the window cannot "
                          "take; a document holds at most 9999 bytes",
                      "NO TEXT CAME FROM THE CLIPBOARD");
    const text::Table* t = converter();
    if (!t) return refuse("not pasted: the converter's font table could not be read", "");
    clipboard::Paste p = clipboard::keys_for(text, *t, clipboard::cursor());
    if (p.refused) return refuse("not pasted: " + p.reason, p.notice);
    // typed before the keys that came after the paste, then what it replaced
    if (!p.notice.empty()) keys_.push_front(Input{Input::Kind::notice, {}, p.notice});
    for (auto k = p.keys.rbegin(); k != p.keys.rend(); ++k)
        keys_.push_front(Input{Input::Kind::key, *k, {}});
}

void SdlHost::refuse(const std::string& reason, const std::string& notice) {
    std::fprintf(stderr, "tolu: %s\n", reason.c_str());
    if (!notice.empty()) notice_.show(notice);
    if (beep_until_ == 0) speaker_.tone(1000);
    beep_until_ = SDL_GetTicks64() + 1000;
}

std::uint64_t SdlHost::beep_due() {
    if (beep_until_ != 0 && SDL_GetTicks64() >= beep_until_) {
        speaker_.tone(0);
        beep_until_ = 0;
    }
    return beep_until_;
}

void SdlHost::speaker(int hz) {
    beep_until_ = 0; // the editor's own tones take over
    speaker_.tone(hz);
}

void SdlHost::pause(const host::Frame& frame, unsigned ms) {
    check_signal();
    if (!screen_.is_open()) {
        SDL_Delay(ms);
        return;
    }
    const std::uint64_t end = SDL_GetTicks64() + ms;
    present(frame);
    wait(frame, end);
    unshown_ = true;
}

void SdlHost::shutdown() {
    speaker_.close();
    screen_.close();
    SDL_Quit();
}

void SdlHost::terminate(int status) {
    shutdown();
    std::fflush(nullptr);
    std::exit(status);
}

} // namespace tolu::sdl
