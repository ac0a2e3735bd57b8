#include "script_host.h"

#include "io/png.h"
#include "platform/signals.h"

#include <algorithm>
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

namespace {
std::uint64_t real_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - since)
                                          .count());
}
} // namespace

std::uint64_t ScriptHost::clock() const {
    return real_ms(started_) - rested_real_ + rested_ + waited_ms_;
}

host::Key ScriptHost::read_key(const host::Frame& frame) {
    check_signal();
    const std::uint64_t now = clock();
    keeper_.look(now);
    keeper_.tick(now);
    while (next_ < steps_.size() && steps_[next_].kind != Step::Kind::key) {
        const Step& step = steps_[next_++];
        if (step.kind == Step::Kind::shot)
            write_shot(step.file, frame);
        else
            rest(step.ms);
    }
    if (next_ == steps_.size()) out_of_keys(frame);
    return steps_[next_++].key;
}

bool ScriptHost::key_waiting(const host::Frame&) {
    check_signal();
    if (keeper_.due() != 0) keeper_.tick(clock()); // (a print asks at every row)
    return next_ < steps_.size() && steps_[next_].kind == Step::Kind::key;
}

// A pause counts on the clock as long as it is, however much longer the
// system let it sleep: the same script keeps the same copies on a busy
// machine.
void ScriptHost::rest(unsigned ms) {
    const auto began = std::chrono::steady_clock::now();
    const std::uint64_t from = clock();
    for (;;) {
        std::uint64_t gone = std::min<std::uint64_t>(real_ms(began), ms);
        if (keeper_.tick(from + gone)) continue;
        if (gone >= ms) break;
        std::uint64_t until = ms - gone;
        if (std::uint64_t due = keeper_.due(); due != 0 && due - from - gone < until)
            until = due - from - gone;
        if (int sig = host::wait_for_ending_signal(static_cast<unsigned>(until))) end_by(sig);
    }
    rested_real_ += real_ms(began);
    rested_ += ms;
}

void ScriptHost::speaker(int hz) {
    if (hz < 0) hz = 0;
    if (hz == tone_hz_) return;
    finish();
    tone_hz_ = hz;
    tone_ms_ = 0;
}

void ScriptHost::pause(const host::Frame&, unsigned ms) {
    check_signal();
    if (tone_hz_ > 0) tone_ms_ += ms;
    waited_ms_ += ms;
    const std::uint64_t now = clock();
    keeper_.look(now);
    keeper_.tick(now);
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
        leave(RUNNER_ERROR);
    }
}

void ScriptHost::out_of_keys(const host::Frame& frame) {
    if (!options_.final_shot.empty()) write_shot(options_.final_shot, frame);
    if (options_.hold) hold();
    leave(END_OF_SCRIPT);
}

void ScriptHost::leave(int status) {
    keeper_.leave();
    finish();
    std::fflush(nullptr);
    std::exit(status);
}

// Until a signal; a copy that falls due meanwhile is written.
void ScriptHost::hold() {
    finish();
    std::fflush(nullptr);
    for (;;) {
        keeper_.look(clock());
        keeper_.tick(clock());
        std::uint64_t due = keeper_.due(), now = clock();
        int sig =
            due == 0
                ? host::wait_for_ending_signal()
                : host::wait_for_ending_signal(static_cast<unsigned>(due > now ? due - now : 0));
        if (sig) end_by(sig);
    }
}

void ScriptHost::check_signal() {
    if (int sig = host::take_ending_signal()) end_by(sig);
}

void ScriptHost::end_by(int sig) {
    finish();
    if (on_signal) on_signal(sig);
    host::end_by_signal(sig);
}

} // namespace tolu::script
