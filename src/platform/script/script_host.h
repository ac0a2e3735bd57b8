// The headless host: keys come from a parsed key script, the screen goes to
// PNG files on request, waits and tones take no real time.
#pragma once

#include "key_script.h"
#include "platform/host.h"
#include "platform/throttle.h"

#include <cstddef>
#include <functional>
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

class ScriptHost final : public host::Host {
  public:
    ScriptHost(std::vector<Step> steps, Options options);

    std::string open_display() override { return {}; }
    void close_display() override {}
    // Writes the shots that stand before the next key, then hands it over.
    // With no key left it ends the run (see Options).
    host::Key read_key(const host::Frame& frame) override;
    // True when the next step is a key; shots are left for read_key. An
    // ending signal is taken here at most once a millisecond.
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
    // signals are taken at each key, pause and in the hold, and in the test
    // for a key at most once a millisecond; they must be blocked
    // (block_ending_signals) to wait until then.
    // Unset: the process just ends.
    std::function<void(int signal)> on_signal;

  private:
    void write_shot(const std::string& file, const host::Frame& frame);
    [[noreturn]] void out_of_keys(const host::Frame& frame);
    [[noreturn]] void hold();
    void check_signal();
    [[noreturn]] void end_by(int sig);

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Options options_;
    host::Throttle signal_look_{host::BUSY_LOOK};
    int tone_hz_ = 0;
    unsigned long long tone_ms_ = 0;
};

} // namespace tolu::script
