#include "script_host.h"

#include "io/png.h"
#include "platform/signals.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include <signal.h>

namespace tolu::script {

ScriptHost::ScriptHost(std::vector<Step> steps, Options options)
    : steps_(std::move(steps)), options_(std::move(options)) {}

host::Key ScriptHost::read_key(const host::Frame& frame) {
    check_signal();
    // Several shots in a row all get this same frame, as no key comes between them.
    while (next_ < steps_.size() && steps_[next_].kind == Step::Kind::shot)
        write_shot(steps_[next_++].file, frame);
    // Does not return, so the index below is in range.
    if (next_ == steps_.size()) out_of_keys(frame);
    return steps_[next_++].key;
}

// The print loop asks before every two bytes; a signal is looked for at most
// once a millisecond meanwhile (each look is a system call). The keys are
// the script's, so the answer about them is exact.
bool ScriptHost::key_waiting(const host::Frame&) {
    if (signal_look_.due()) check_signal();
    return next_ < steps_.size() && steps_[next_].kind == Step::Kind::key;
}

void ScriptHost::speaker(int hz) {
    if (hz < 0) hz = 0;
    // Repeating a frequency continues the tone: 440, a pause of 100 ms, 440 again, another 100 ms
    // and then 0 give one report of 0.2 s.
    if (hz == tone_hz_) return;
    finish();
    tone_hz_ = hz;
    tone_ms_ = 0;
}

void ScriptHost::pause(const host::Frame&, unsigned ms) {
    check_signal();
    if (tone_hz_ > 0) tone_ms_ += ms;
}

void ScriptHost::finish() {
    if (tone_hz_ > 0)
        std::fprintf(stderr, "beep %d Hz %g s\n", tone_hz_, static_cast<double>(tone_ms_) / 1000);
    tone_hz_ = 0;
    tone_ms_ = 0;
}

void ScriptHost::terminate(int status) {
    finish();
    std::fflush(nullptr);
    std::exit(status);
}

// The picture appears complete or not at all for whoever is watching for it
// (written beside the file, then renamed), and a device or a pipe is written
// directly (a shot to /dev/null replaces nothing).
void ScriptHost::write_shot(const std::string& file, const host::Frame& frame) {
    std::string why =
        io::png::write_indexed(file, host::WIDTH, host::HEIGHT, frame.px, host::vga_palette, 16);
    if (!why.empty()) { // names the file
        std::fprintf(stderr, "tolu-script: shot %s\n", why.c_str());
        terminate(RUNNER_ERROR);
    }
}

void ScriptHost::out_of_keys(const host::Frame& frame) {
    if (!options_.final_shot.empty()) write_shot(options_.final_shot, frame);
    if (options_.hold) hold();
    terminate(END_OF_SCRIPT);
}

void ScriptHost::hold() {
    finish();
    std::fflush(nullptr);
    end_by(host::wait_for_ending_signal());
}

void ScriptHost::check_signal() {
    if (int sig = host::take_ending_signal()) end_by(sig);
}

void ScriptHost::end_by(int sig) {
    // The report and the rescue must precede the last call, which does not come back.
    finish();
    if (on_signal) on_signal(sig);
    host::end_by_signal(sig);
}

} // namespace tolu::script
