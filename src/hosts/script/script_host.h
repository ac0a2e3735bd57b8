// SPDX-License-Identifier: GPL-3.0-or-later
// The headless host: keys come from a key script, the screen goes to PNG
// files on request, the editor's waits and tones take no real time.
//
// The copy of the unsaved text (machine/keeper.h) is kept on the host's
// clock: the real time since the start, and the time the editor's own waits
// stand for (a beep's second, which takes no real time here). The script's
// <pause MS> is the typist pausing: it waits that long in real time (and
// counts as exactly that long, however much longer the system let it
// sleep), as do the end of a script held with --hold and a wait for more of
// the script from a pipe; a copy that falls due then is written then, as in
// the window. So the same keys with the same pauses keep the same copies in
// the window and here, on any machine.
#pragma once

#include "key_script.h"
#include "machine/host.h"
#include "machine/keeper.h"
#include "machine/signals.h"
#include "machine/throttle.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolu::script {

struct Options {
    std::string final_shot; // written when the script has run out; empty: none
    bool hold = false;      // at the end of the script wait for a signal, not exit 3
    std::string data;       // the folder of the installed fonts and help ("": none)
};

// Exit status when the editor asks for a key after the script has run out.
constexpr int END_OF_SCRIPT = 3;
// Exit status for the runner's own trouble: bad arguments, a bad script, a
// screenshot that cannot be written.
constexpr int RUNNER_ERROR = 2;

// The steps of a script, one at a time.
class Steps {
  public:
    virtual ~Steps() = default;
    // The next step; none at the end of the script.
    virtual std::optional<Step> next() = 0;
    // What ended the script before its end, for standard error ("": it ran
    // out).
    virtual std::string fault() { return {}; }
    // Whether every step is at hand: next() waits for nothing.
    virtual bool at_hand() const { return true; }
};

// The steps of a key script read as a stream (Reader); source names it in
// the messages ("stdin").
class ReadSteps final : public Steps {
  public:
    ReadSteps(Reader& reader, std::string source) : reader_(reader), source_(std::move(source)) {}
    std::optional<Step> next() override { return reader_.next(); }
    std::string fault() override;
    bool at_hand() const override { return reader_.read_whole(); }

  private:
    Reader& reader_;
    std::string source_;
};

class ScriptHost final : public host::Host {
  public:
    ScriptHost(std::unique_ptr<Steps> steps, Options options);
    // All the steps at once.
    ScriptHost(std::vector<Step> steps, Options options);

    std::string open_display() override { return {}; }
    void close_display() override {}
    // Writes the shots and waits the pauses that stand before the next key,
    // then hands it over. With no key left it ends the run (see Options); a
    // copy of the unsaved text there is is brought up to date first. A shot
    // that cannot be written, or a fault in the script, ends it with
    // RUNNER_ERROR and the reason on standard error, the unsaved text kept
    // first (host::rescue).
    host::Key read_key(const host::Frame& frame) override;
    // True when the next step is a key; shots and pauses are left for
    // read_key. An ending signal is taken here at most once a millisecond.
    bool key_waiting(const host::Frame& frame) override;
    // A tone from hz > 0 until 0 (or another frequency); each one is
    // reported on stderr as "beep HZ Hz SECONDS s" when it ends.
    void speaker(int hz) override;
    void pause(const host::Frame& frame, unsigned ms) override;
    [[noreturn]] void terminate(int status) override;
    std::string datadir() override { return options_.data; }

    // Reports a tone still sounding; call before the process ends.
    void finish();

    // For a source of steps that waits for more of the script (a pipe): how
    // long it may wait before this host has to write the copy of the unsaved
    // text, in milliseconds (-1: as long as it takes); and the host's turn
    // once that time is up. Only while the editor waits for a step.
    int idle_ms() const;
    void idle();

    // Called with an ending signal (see machine/signals.h) that came while
    // the editor ran or held at the end, in ordinary code (not inside a
    // signal handler), before the process ends as that signal ends it. The
    // signals are taken at each key, at once in the script's pauses and in
    // the hold, and in the test for a key at most once a millisecond; they
    // must be blocked
    // (block_ending_signals) to wait until then.
    // Unset: the process just ends.
    std::function<void(int signal)> on_signal;
    // Set: starts the signals' watcher (see SignalWatch) once the run may
    // wait on something outside it (the key script read further, a shot to a
    // pipe, a FIFO or a device, a print): from then on the watcher keeps the
    // text itself should this host be held up. (A thread costs a start-up
    // that a short run need not pay.)
    std::function<host::SignalWatch*()> start_watch;

  private:
    const Step* peek();
    void may_wait();
    void write_shot(const std::string& file, const host::Frame& frame);
    [[noreturn]] void out_of_keys(const host::Frame& frame);
    [[noreturn]] void fault(const std::string& why);
    [[noreturn]] void hold();
    // Waits ms milliseconds of real time; a signal ends the run.
    void rest(unsigned ms);
    // Waits for an ending signal, at most ms milliseconds (forever: none);
    // 0 when none came.
    int wait_signal(std::optional<unsigned> ms);
    void check_signal();
    [[noreturn]] void end_by(int sig);
    // The run ends before the editor did (the keys ran out).
    [[noreturn]] void leave(int status);
    std::uint64_t clock() const;

    host::SignalWatch* watch_ = nullptr;
    std::unique_ptr<Steps> steps_;
    std::optional<Step> next_; // the step read ahead
    bool ended_ = false;       // the steps have run out
    Options options_;
    host::Throttle signal_look_{host::BUSY_LOOK};
    int tone_hz_ = 0;
    unsigned long long tone_ms_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::uint64_t waited_ms_ = 0;   // the editor's waits, which take no real time
    std::uint64_t rested_ = 0;      // the script's pauses, as long as they are
    std::uint64_t rested_real_ = 0; // and as long as they took
    bool reading_ = false;          // the editor waits for the next step
    host::Keeper keeper_;
};

} // namespace tolu::script
