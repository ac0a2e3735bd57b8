// SPDX-License-Identifier: GPL-3.0-or-later
#include "script_host.h"

#include "io/output.h"
#include "io/png.h"
#include "machine/signals.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include <signal.h>

namespace tolu::script {
namespace {

class AllSteps final : public Steps {
  public:
    explicit AllSteps(std::vector<Step> steps) : steps_(std::move(steps)) {}
    std::optional<Step> next() override {
        if (at_ == steps_.size()) return std::nullopt;
        return std::move(steps_[at_++]);
    }

  private:
    std::vector<Step> steps_;
    std::size_t at_ = 0;
};

std::uint64_t real_ms(std::chrono::steady_clock::time_point since) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - since)
                                          .count());
}

} // namespace

std::string ReadSteps::fault() {
    return reader_.error() ? describe(*reader_.error(), source_) : std::string();
}

ScriptHost::ScriptHost(std::unique_ptr<Steps> steps, Options options)
    : steps_(std::move(steps)), options_(std::move(options)) {}

ScriptHost::ScriptHost(std::vector<Step> steps, Options options)
    : ScriptHost(std::make_unique<AllSteps>(std::move(steps)), std::move(options)) {}

std::uint64_t ScriptHost::clock() const {
    return real_ms(started_) - rested_real_ + rested_ + waited_ms_;
}

void ScriptHost::may_wait() {
    if (!watch_ && start_watch) watch_ = start_watch();
}

const Step* ScriptHost::peek() {
    if (!next_ && !ended_) {
        if (!steps_->at_hand()) may_wait();
        reading_ = true;
        next_ = steps_->next();
        reading_ = false;
        ended_ = !next_;
    }
    return next_ ? &*next_ : nullptr;
}

int ScriptHost::idle_ms() const {
    std::uint64_t due = reading_ ? keeper_.due() : 0;
    if (due == 0) return -1;
    std::uint64_t now = clock();
    return due > now ? static_cast<int>(std::min<std::uint64_t>(due - now, 1u << 30)) : 0;
}

void ScriptHost::idle() {
    if (reading_) keeper_.tick(clock());
}

host::Key ScriptHost::read_key(const host::Frame& frame) {
    check_signal();
    const std::uint64_t now = clock();
    keeper_.look(now);
    keeper_.tick(now);
    while (const Step* s = peek()) {
        if (s->kind == Step::Kind::key) break;
        Step step = std::move(*next_);
        next_.reset();
        if (step.kind == Step::Kind::shot)
            write_shot(step.file, frame);
        else
            rest(step.ms);
        check_signal();
    }
    if (!peek()) {
        if (std::string why = steps_->fault(); !why.empty()) fault(why);
        out_of_keys(frame);
    }
    host::Key k = next_->key;
    next_.reset();
    return k;
}

// Only the print loop asks, before every two bytes of a print (the printer
// may be a FIFO or a device that waits). A signal is looked for, and a copy
// that is due written, at most once a millisecond meanwhile (each look is a
// system call). The keys are the script's, so the answer about them is exact.
bool ScriptHost::key_waiting(const host::Frame&) {
    may_wait();
    if (signal_look_.due()) {
        check_signal();
        if (keeper_.due() != 0) keeper_.tick(clock());
    }
    const Step* s = peek();
    return s && s->kind == Step::Kind::key;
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
        if (int sig = wait_signal(static_cast<unsigned>(until))) end_by(sig);
    }
    rested_real_ += real_ms(began);
    rested_ += ms;
}

int ScriptHost::wait_signal(std::optional<unsigned> ms) {
    if (watch_) return ms ? watch_->wait_for(*ms) : watch_->wait();
    return ms ? host::wait_for_ending_signal(*ms) : host::wait_for_ending_signal();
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
// directly (a shot to /dev/null replaces nothing; a FIFO that nobody reads
// is not waited on).
void ScriptHost::write_shot(const std::string& file, const host::Frame& frame) {
    if (io::writes_directly(file)) may_wait();
    std::string why =
        io::png::write_indexed(file, host::WIDTH, host::HEIGHT, frame.px, host::vga_palette, 16);
    if (!why.empty()) fault("shot " + why); // names the file
}

// The run ends before its keys do: the typed text is kept first.
void ScriptHost::fault(const std::string& why) {
    finish();
    std::fprintf(stderr, "tolu-script: %s\n", why.c_str());
    std::fflush(stderr);
    host::rescue();
    terminate(RUNNER_ERROR);
}

void ScriptHost::out_of_keys(const host::Frame& frame) {
    if (!options_.final_shot.empty()) write_shot(options_.final_shot, frame);
    if (options_.hold) hold();
    leave(END_OF_SCRIPT);
}

void ScriptHost::leave(int status) {
    keeper_.leave();
    terminate(status);
}

// Until a signal; a copy that falls due meanwhile is written.
void ScriptHost::hold() {
    finish();
    std::fflush(nullptr);
    for (;;) {
        keeper_.look(clock());
        keeper_.tick(clock());
        std::uint64_t due = keeper_.due(), now = clock();
        std::optional<unsigned> ms;
        if (due != 0) ms = static_cast<unsigned>(due > now ? due - now : 0);
        if (int sig = wait_signal(ms)) end_by(sig);
    }
}

void ScriptHost::check_signal() {
    if (int sig = watch_ ? watch_->claim() : host::take_ending_signal()) end_by(sig);
}

void ScriptHost::end_by(int sig) {
    finish();
    if (on_signal) on_signal(sig);
    if (watch_) watch_->kept();
    host::end_by_signal(sig);
}

} // namespace tolu::script
