// The headless host: keys come from a parsed key script, the screen goes to
// PNG files on request, the editor's waits and tones take no real time.
//
// The copy of the unsaved text (platform/keeper.h) is kept on the host's
// clock: the real time since the start, and the time the editor's own waits
// stand for (a beep's second, which takes no real time here). The script's
// <pause MS> is the typist pausing: it waits that long in real time (and
// counts as exactly that long, however much longer the system let it
// sleep), as does the end of a script held with --hold; a copy that falls
// due then is written then, as in the window. So the same keys with the
// same pauses keep the same copies in the window and here, on any machine.
#pragma once

#include "key_script.h"
#include "platform/host.h"
#include "platform/keeper.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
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
    // Writes the shots and waits the pauses that stand before the next key,
    // then hands it over. With no key left it ends the run (see Options).
    host::Key read_key(const host::Frame& frame) override;
    // True when the next step is a key; shots and pauses are left for
    // read_key.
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

  private:
    void write_shot(const std::string& file, const host::Frame& frame);
    [[noreturn]] void out_of_keys(const host::Frame& frame);
    [[noreturn]] void hold();
    // Waits ms milliseconds of real time; a signal ends the run.
    void rest(unsigned ms);
    void check_signal();
    [[noreturn]] void end_by(int sig);
    // The run ends before the editor did (the keys ran out, a shot failed).
    [[noreturn]] void leave(int status);
    std::uint64_t clock() const;

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    Options options_;
    int tone_hz_ = 0;
    unsigned long long tone_ms_ = 0;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::uint64_t waited_ms_ = 0;   // the editor's waits, which take no real time
    std::uint64_t rested_ = 0;      // the script's pauses, as long as they are
    std::uint64_t rested_real_ = 0; // and as long as they took
    host::Keeper keeper_;
};

} // namespace tolu::script
