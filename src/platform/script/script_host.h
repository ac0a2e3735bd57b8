// The headless host: keys come from a key script, the screen goes to PNG
// files on request, waits and tones take no real time.
#pragma once

#include "key_script.h"
#include "platform/host.h"
#include "platform/signals.h"

#include <cstddef>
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
    // Writes the shots that stand before the next key, then hands it over.
    // With no key left it ends the run (see Options). A shot that cannot be
    // written, or a fault in the script, ends it with RUNNER_ERROR and the
    // reason on standard error, the unsaved text kept first (host::rescue).
    host::Key read_key(const host::Frame& frame) override;
    // True when the next step is a key; shots are left for read_key.
    bool key_waiting(const host::Frame& frame) override;
    // A tone from hz > 0 until 0 (or another frequency); each one is
    // reported on stderr as "beep HZ Hz SECONDS s" when it ends.
    void speaker(int hz) override;
    void pause(const host::Frame& frame, unsigned ms) override;
    [[noreturn]] void terminate(int status) override;
    std::string datadir() override { return options_.data; }

    // Reports a tone still sounding; call before the process ends.
    void finish();

    // Called with an ending signal (see platform/signals.h) that came while
    // the editor ran or held at the end, in ordinary code (not inside a
    // signal handler), before the process ends as that signal ends it. The
    // signals are taken at each key, test for a key and pause, and in the
    // hold; they must be blocked (block_ending_signals) to wait until then.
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
    void check_signal();
    [[noreturn]] void end_by(int sig);

    host::SignalWatch* watch_ = nullptr;
    std::unique_ptr<Steps> steps_;
    std::optional<Step> next_; // the step read ahead
    bool ended_ = false;       // the steps have run out
    Options options_;
    int tone_hz_ = 0;
    unsigned long long tone_ms_ = 0;
};

} // namespace tolu::script
