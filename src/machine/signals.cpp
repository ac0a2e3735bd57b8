// SPDX-License-Identifier: GPL-3.0-or-later
#include "signals.h"

#include "io/output.h"
#include "machine.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <pthread.h>
#include <thread>
#include <unistd.h>

namespace tolu::host {

sigset_t ending_signals() {
    return io::ending_signals();
}

void block_ending_signals() {
    sigset_t set = ending_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int take_ending_signal() {
    sigset_t set = ending_signals();
    sigset_t waiting;
    if (sigpending(&waiting) != 0) return 0;
    bool any = false;
    for (int s = 1; s < NSIG && !any; ++s)
        any = sigismember(&set, s) == 1 && sigismember(&waiting, s) == 1;
    if (!any) return 0;
    const timespec now{0, 0};
    int sig;
    do sig = sigtimedwait(&set, nullptr, &now);
    while (sig < 0 && errno == EINTR);
    return sig > 0 ? sig : 0;
}

int wait_for_ending_signal() {
    sigset_t set = ending_signals();
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    return sig;
}

int wait_for_ending_signal(unsigned ms) {
    sigset_t set = ending_signals();
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    for (;;) {
        timespec start{};
        clock_gettime(CLOCK_MONOTONIC, &start);
        int sig = sigtimedwait(&set, nullptr, &left);
        if (sig > 0) return sig;
        if (errno != EINTR) return 0; // EAGAIN: the time is up
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long spent =
            (now.tv_sec - start.tv_sec) * 1'000'000'000LL + now.tv_nsec - start.tv_nsec;
        long long rest = left.tv_sec * 1'000'000'000LL + left.tv_nsec - spent;
        if (rest <= 0) return 0;
        left = {static_cast<time_t>(rest / 1'000'000'000), static_cast<long>(rest % 1'000'000'000)};
    }
}

void end_by_signal(int sig) {
    std::fflush(nullptr);
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    std::raise(sig); // held back while blocked
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::_Exit(128 + sig); // a signal whose default action does not end the process
}

} // namespace tolu::host

namespace tolu::host {

namespace {

// As end_by_signal, but without flushing the standard streams: the thread
// held up may hold their locks.
[[noreturn]] void end_now(int sig) {
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    std::raise(sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::_Exit(128 + sig);
}

} // namespace

SignalWatch::SignalWatch(std::function<void(int sig)> wake) : wake_(std::move(wake)) {
    std::thread([this] { watch(); }).detach();
}

void SignalWatch::watch() {
    using namespace std::chrono;
    int sig = wait_for_ending_signal();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        int expected = 0;
        signal_.compare_exchange_strong(expected, sig); // the host's thread may have one
        sig = signal_.load();
    }
    came_.notify_all();
    if (wake_) std::thread(wake_, sig).detach();
    const auto since = steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(milliseconds(10));
        const auto waited = steady_clock::now() - since;
        int state = state_.load();
        if (state == host_kept) {
            std::this_thread::sleep_for(milliseconds(500));
            end_now(sig); // the host's own end is held up
        }
        if (state != none || waited < milliseconds(200) || !in_host_call()) continue;
        if (state_.compare_exchange_strong(state, watcher_took)) {
            rescue();
            end_now(sig);
        }
    }
}

int SignalWatch::claim() {
    int sig = signal_.load();
    if (!sig) {
        // one that came to this thread itself (sent to it alone)
        int own = take_ending_signal();
        if (!own) return 0;
        int expected = 0;
        signal_.compare_exchange_strong(expected, own);
        sig = signal_.load();
    }
    int expected = none;
    if (state_.compare_exchange_strong(expected, host_took) || expected != watcher_took) return sig;
    park();
}

void SignalWatch::kept() {
    state_.store(host_kept);
}

int SignalWatch::wait() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        came_.wait(lock, [this] { return signal_.load() != 0; });
    }
    if (int sig = claim()) return sig;
    park();
}

int SignalWatch::wait_for(unsigned ms) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        came_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signal_.load() != 0; });
    }
    return claim();
}

void SignalWatch::park() {
    for (;;) ::pause(); // the watcher ends the process
}

} // namespace tolu::host
