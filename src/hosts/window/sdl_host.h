// SPDX-License-Identifier: GPL-3.0-or-later
// The window host: the editor in an SDL window, keys from the keyboard as the
// PC BIOS reports them, the speaker through SDL audio.
#pragma once

#include "clipboard.h"
#include "event_wait.h"
#include "machine/host.h"
#include "machine/keeper.h"
#include "machine/signals.h"
#include "machine/throttle.h"
#include "screen.h"
#include "speaker.h"

#include <SDL_keyboard.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

union SDL_Event;

namespace tolu::sdl {

// The exit status when the display went away under the editor.
constexpr int DISPLAY_LOST = 4;

// The signals that end the process (machine/signals.h) are taken by a
// thread of the host's own (host::SignalWatch); the editor's rescue runs in
// the main thread at its next wait, then the process ends as the signal
// would end it; when the main thread does not come to it (a stopped X
// server answers nothing), the watcher keeps the text itself. SIGPIPE
// and SIGXFSZ are ignored (io::ignore_write_signals): the write fails
// instead. Losing the display (the X server gone, the window destroyed) runs
// the rescue too, and the process ends with DISPLAY_LOST. One host per
// process.
//
// Ctrl+C copies the document to the clipboard as Unicode text and Ctrl+V
// types the clipboard's text (see src/clipboard): both the window's
// own, in the order of the keys around them; the editor sees only the keys
// of a paste.
class SdlHost final : public host::Host {
  public:
    // Blocks the ending signals: make the host before any other thread.
    // data: the folder of the installed program's fonts and help ("": none).
    explicit SdlHost(std::string data = {});

    std::string open_display() override;
    void close_display() override;
    host::Key read_key(const host::Frame& frame) override;
    host::Key read_console_key(const host::Frame& frame) override;
    bool key_waiting(const host::Frame& frame) override;
    void speaker(int hz) override;
    void pause(const host::Frame& frame, unsigned ms) override;
    [[noreturn]] void terminate(int status) override;
    std::string datadir() override { return data_; }

    // Closes the window and the audio and stops SDL.
    void shutdown();

  private:
    host::Key next_key(const host::Frame& frame, bool main_loop);
    // The beep and what was not done, on standard error; the editor goes on
    // meanwhile.
    void refuse(const std::string& reason);
    // Ends the host's own beep once its second is over; 0 or when it is due.
    std::uint64_t beep_due();

    void handle(const SDL_Event& e);
    // A key press: the window's own keys, copy, paste, or a key for the editor.
    void key_down(const SDL_Keysym& key, bool repeat);
    // Text from the input method (SDL's text input).
    void text_input(const SDL_Event& e);
    // The key presses held back while the input method composes, handed on
    // once its text is in (or nothing more came).
    void release_held();
    // Handles the events that have come, without waiting (ready: some have).
    void pump(bool ready = false);
    // Handles events until a key is queued (end 0) or the clock reaches end;
    // meanwhile the window shows the frame. It sleeps in events_.wait, with
    // the time to the nearest deadline (the end, a present, the beep's end).
    void wait(const host::Frame& frame, std::uint64_t end);
    // Ends the process when an ending signal has come.
    void check_signal();
    // Shows the frame when the last show is a display refresh ago.
    void present_if_due(const host::Frame& frame);
    void present(const host::Frame& frame);
    std::uint64_t next_present() const;
    host::Key console_key();

    // The watcher thread hands a signal over; it wakes the event loop only
    // while there is one.
    // (the wait first: the watcher, which wakes it, goes before it does)
    EventWait events_;
    std::unique_ptr<host::SignalWatch> watch_;
    std::atomic<bool> events_up_{false};

    std::string data_;
    Screen screen_;
    Speaker speaker_;
    // The keys pressed and not yet read, with the window's copies, pastes
    // and requests to close, in order. The BIOS keyboard buffer held 15 and
    // dropped the keys that came while it was full; here every key waits its
    // turn. The editor asks only whether a key is waiting and which comes
    // next, and sees no difference but that none is lost.
    clipboard::Input input_;
    // The editor may have drawn since the last present.
    bool unshown_ = true;
    std::uint64_t presented_at_ = 0;
    bool presented_ = false;
    // The print loop's looks for a key.
    host::Throttle busy_look_{host::BUSY_LOOK};

    std::uint64_t beep_until_ = 0; // the host's own beep sounds until then

    // Text input. A key with a character comes as the key and then its text
    // (one X event gives both): the key is typed, its text dropped. Text
    // that comes alone is the input method's. A key that the input method
    // passes on while it composes comes before the text it commits for what
    // was composed: such keys wait for that text.
    bool own_text_ = false;  // the next event, if text, is the last key's own
    bool composing_ = false; // the input method has text being composed
    std::string composed_;   // that text
    struct Held {
        SDL_Keysym key;
        bool repeat;
    };
    std::vector<Held> held_;

    // The copy of the unsaved text: written when due in the waits and
    // between keys, on SDL's clock.
    host::Keeper keeper_;
};

} // namespace tolu::sdl
