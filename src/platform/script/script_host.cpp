#include "script_host.h"

#include "io/output.h"
#include "io/png.h"
#include "platform/signals.h"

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

} // namespace

std::string ReadSteps::fault() {
    return reader_.error() ? describe(*reader_.error(), source_) : std::string();
}

ScriptHost::ScriptHost(std::unique_ptr<Steps> steps, Options options)
    : steps_(std::move(steps)), options_(std::move(options)) {}

ScriptHost::ScriptHost(std::vector<Step> steps, Options options)
    : ScriptHost(std::make_unique<AllSteps>(std::move(steps)), std::move(options)) {}

void ScriptHost::may_wait() {
    if (!watch_ && start_watch) watch_ = start_watch();
}

const Step* ScriptHost::peek() {
    if (!next_ && !ended_) {
        if (!steps_->at_hand()) may_wait();
        next_ = steps_->next();
        ended_ = !next_;
    }
    return next_ ? &*next_ : nullptr;
}

host::Key ScriptHost::read_key(const host::Frame& frame) {
    check_signal();
    while (const Step* s = peek()) {
        if (s->kind == Step::Kind::key) break;
        std::string file = s->file;
        next_.reset();
        write_shot(file, frame);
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

// Only the print loop asks, between the bytes of a print (the printer may
// be a FIFO or a device that waits).
bool ScriptHost::key_waiting(const host::Frame&) {
    may_wait();
    check_signal();
    const Step* s = peek();
    return s && s->kind == Step::Kind::key;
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
    terminate(END_OF_SCRIPT);
}

void ScriptHost::hold() {
    finish();
    std::fflush(nullptr);
    end_by(watch_ ? watch_->wait() : host::wait_for_ending_signal());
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
