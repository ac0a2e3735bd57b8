// SPDX-License-Identifier: GPL-3.0-or-later
#include "sdl_host.h"

#include "io/datadir.h"
#include "io/output.h"
#include "keymap.h"
#include "lost_display.h"
#include "machine/keys.h"
#include "machine/signals.h"
#include "x11_clipboard.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace tolu::sdl {
namespace {

constexpr host::Key ESC{27, host::scan::ESC};

// ---- the end from outside ----------------------------------------------------

[[noreturn]] void display_lost(const char* what) {
    host::rescue();
    std::fprintf(stderr, "tolu: %s\n", what);
    std::fflush(nullptr);
    std::_Exit(DISPLAY_LOST);
}

} // namespace

SdlHost::SdlHost(std::string data)
    : data_(std::move(data)),
      input_(clipboard::Input::Hooks{[](const std::string& text) {
                                         return SDL_SetClipboardText(text.c_str()) == 0
                                                    ? std::string()
                                                    : std::string(SDL_GetError());
                                     },
                                     [this](const std::string& reason) { refuse(reason); }},
             data_) {
    io::ignore_write_signals();
    host::block_ending_signals();
    watch_ = std::make_unique<host::SignalWatch>([this](int sig) {
        // Without a window the editor is starting or has ended: nothing to rescue.
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        if (!events_up_.load() || SDL_PushEvent(&e) < 0) host::end_by_signal(sig);
        events_.wake(); // after the push: the woken wait finds the event
    });
}

void SdlHost::check_signal() {
    if (int sig = watch_->claim()) {
        host::rescue();
        watch_->kept();
        shutdown();
        host::end_by_signal(sig);
    }
}

std::string SdlHost::open_display() {
    std::string why = screen_.open();
    if (why.empty()) {
        on_lost_display(display_lost);
        events_.open(screen_.window());
        events_up_.store(true);
        presented_ = false; // a new window: its first frame at once
    }
    return why;
}

void SdlHost::close_display() {
    events_up_.store(false);
    events_.close();
    screen_.close();
}

void SdlHost::present(const host::Frame& frame) {
    const host::Drawn d = host::take_drawn();
    screen_.show(frame, Rows{d.first, d.last});
    presented_at_ = SDL_GetTicks64();
    if (!presented_) {
        presented_ = true;
        screen_.start_input_method();
    }
    unshown_ = false;
}

// A display refresh after the last present; the first is due at once (SDL's
// clock starts with SDL, a few milliseconds before the first frame is drawn).
std::uint64_t SdlHost::next_present() const {
    return presented_ ? presented_at_ + screen_.refresh_ms() : 0;
}

void SdlHost::present_if_due(const host::Frame& frame) {
    if (unshown_ && SDL_GetTicks64() >= next_present()) present(frame);
}

void SdlHost::key_down(const SDL_Keysym& key, bool repeat) {
    if (typed_as_text(key)) return; // its text comes next
    if (is_fullscreen_toggle(key)) {
        if (!repeat) screen_.toggle_fullscreen();
    } else if (Clipboard c = clipboard_command(key); c == Clipboard::copy) {
        input_.copy();
    } else if (c == Clipboard::paste) {
        SDL_ClearError();
        std::string text;
        if (char* t = SDL_GetClipboardText()) {
            text = t;
            SDL_free(t);
        }
        // SDL's text ends at a NUL: the rest is the paste's too (and
        // refused with it)
        if (std::optional<std::string> whole = text.empty() ? std::nullopt : clipboard_bytes();
            whole && whole->size() > text.size() && whole->compare(0, text.size(), text) == 0)
            text = std::move(*whole);
        std::string why;
        if (text.empty()) {
            // A text larger than its owner hands over in one piece
            // (xclip: from 1 MiB under Xvfb, whose largest request is
            // 16 MB; more on other servers) comes in parts (INCR), which
            // SDL 2's X11 clipboard does not take: it gives an empty
            // text, at once without a reason or after a second with
            // "Selection timeout".
            std::string sdl = SDL_GetError();
            why = (sdl.empty() ? "" : " (" + sdl + ")") +
                  ": it holds none, or a text too large to be handed over in one piece "
                  "(from about a megabyte, by the X server), which the window cannot "
                  "take; a document holds at most 9999 bytes";
        }
        input_.paste(std::move(text), std::move(why));
    } else if (auto k = bios_key(key)) {
        input_.key(*k);
    }
}

void SdlHost::text_input(const SDL_Event& e) {
    if (e.type == SDL_TEXTEDITING) {
        // What is being composed types nothing until it is committed; SDL
        // gives a long text in parts, each with the place it starts at.
        if (e.edit.start == 0) composed_.clear();
        composed_ += e.edit.text;
        composing_ = !composed_.empty();
        input_.compose(composed_);
        return;
    }
    input_.text(e.text.text);
    release_held();
}

void SdlHost::release_held() {
    std::vector<Held> held;
    held.swap(held_);
    for (const Held& h : held) key_down(h.key, h.repeat);
}

void SdlHost::handle(const SDL_Event& e) {
    const bool own_text = std::exchange(own_text_, false);
    switch (e.type) {
    case SDL_KEYDOWN:
        // The text of a key taken as a key; a key that gives nothing (one of
        // no character, xdotool's key for a character off the layout) or
        // one typed as its text leaves its text to come.
        own_text_ = makes_text(e.key.keysym) && !typed_as_text(e.key.keysym) &&
                    (is_fullscreen_toggle(e.key.keysym) ||
                     clipboard_command(e.key.keysym) != Clipboard::none ||
                     bios_key(e.key.keysym).has_value());
        if (composing_ || !held_.empty())
            held_.push_back(Held{e.key.keysym, e.key.repeat != 0});
        else
            key_down(e.key.keysym, e.key.repeat != 0);
        break;
    case SDL_TEXTINPUT:
        if (!own_text) text_input(e);
        break;
    case SDL_TEXTEDITING:
        text_input(e);
        break;
    case SDL_QUIT: // the window closed: the exit question
        input_.close();
        break;
    case SDL_USEREVENT: // from the signals' watcher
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
    // Keys held for the input method's text go on when nothing more has come
    // (it took back what it composed): the text it commits for a key is in
    // with the next look at its events.
    if (!held_.empty()) {
        SDL_PumpEvents();
        if (!SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) {
            composing_ = false;
            composed_.clear();
            release_held();
        }
    }
}

// One read of the window system's events, then SDL's queue: SDL_PollEvent
// would read again for each event, and find nothing.
void SdlHost::pump(bool ready) {
    if (!ready && !events_.ready()) return;
    EventWait::take();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) handle(e);
}

void SdlHost::wait(const host::Frame& frame, std::uint64_t end) {
    bool rested = false;
    for (;;) {
        if (end == 0 && !input_.empty()) return;
        const std::uint64_t now = SDL_GetTicks64();
        if (end != 0 && now >= end) return;
        if (keeper_.tick(now)) continue;
        // The frame is shown at once when the last show is a refresh ago,
        // else at the next refresh unless a key comes first.
        std::uint64_t until = end;
        if (std::uint64_t b = beep_due(); b != 0 && (until == 0 || b < until)) until = b;
        if (std::uint64_t k = keeper_.due(); k != 0 && (until == 0 || k < until)) until = k;
        if (unshown_) {
            const std::uint64_t due = next_present();
            if (now >= due) {
                present(frame);
                continue;
            }
            if (until == 0 || due < until) until = due;
        } else if (end == 0 && !rested) {
            speaker_.rest();
            rested = true;
        }
        const int timeout = until != 0 ? static_cast<int>(until - now) : -1;
        if (events_.wait(timeout)) {
            pump(true);
        } else if (timeout < 0) {
            std::fprintf(stderr, "tolu: %s\n", SDL_GetError());
            input_.key(ESC);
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

// The keys, copies and pastes as clipboard::Input hands them over.
host::Key SdlHost::next_key(const host::Frame& frame, bool main_loop) {
    check_signal();
    keeper_.look(SDL_GetTicks64());
    for (;;) {
        keeper_.tick(SDL_GetTicks64());
        if (input_.empty() && !screen_.is_open()) return console_key();
        if (screen_.is_open()) pump();
        if (std::optional<host::Key> k = input_.next(main_loop)) {
            if (screen_.is_open()) present_if_due(frame);
            unshown_ = true;
            return *k;
        }
        unshown_ = true; // a copy or a paste may have drawn a notice
        if (screen_.is_open()) wait(frame, 0);
    }
}

// The print loop asks before every two bytes it sends. The window's events
// are taken at most once a millisecond meanwhile (each time is a read of the
// X connection, and a present when one is due); what is queued already
// answers at once.
bool SdlHost::key_waiting(const host::Frame& frame) {
    check_signal();
    if (keeper_.due() != 0) keeper_.tick(SDL_GetTicks64()); // (a print asks at every row)
    if (screen_.is_open() && input_.empty() && busy_look_.due()) {
        pump();
        beep_due();
        present_if_due(frame);
    }
    unshown_ = true;
    return input_.key_waiting();
}

void SdlHost::refuse(const std::string& reason) {
    std::fprintf(stderr, "tolu: %s\n", reason.c_str());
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
    keeper_.look(SDL_GetTicks64());
    keeper_.tick(SDL_GetTicks64());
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
    events_.close();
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
