/*
 * Gathers the signals that would end the process into one set, then blocks them, polls for them or
 * waits for them synchronously, so no handler is needed. block_ending_signals() has to run before
 * the taking functions, as a signal that is not blocked acts at once instead of staying pending.
 * end_by_signal() comes last: it gives the process the end that the signal taken would have
 * brought.
 */
#include "signals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <pthread.h>

namespace tolu::host {

sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT})
        sigaddset(&set, s);
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&set, s);
    return set;
}

void ignore_write_signals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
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
    // The zero timeout only polls: if another thread took the signal since sigpending(), the call
    // fails with EAGAIN and the result is 0, not a wait.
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
        // An interrupted wait goes on with what is left, so interruptions do not stretch it: 1500
        // ms cut after 400 ms leaves 1 s and 100'000'000 ns.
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
    // Raised while blocked, the signal stays pending until the unblocking below delivers it with
    // the default action set above.
    std::raise(sig); // held back while blocked
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::_Exit(128 + sig); // a signal whose default action does not end the process
}

} // namespace tolu::host
