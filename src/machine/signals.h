// SPDX-License-Identifier: GPL-3.0-or-later
// The signals that end a process, as the editor's hosts take them: none may
// end it without the unsaved text being kept.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <signal.h>

namespace tolu::host {

// The signals that come from outside and end the process by default:
// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals, the
// same that the tools take (io::ending_signals). (The faults of the program
// itself, SIGSEGV and the like, are the crash rescue's: see rescue.h;
// SIGKILL cannot be taken.)
sigset_t ending_signals();

// Blocks the ending signals in this thread (and the threads it starts), so
// that they wait until taken with take_ending_signal() or sigwait().
void block_ending_signals();

// An ending signal that is waiting, taken; 0 when none is.
int take_ending_signal();

// Waits, without using the processor, for an ending signal and takes it.
// They must be blocked.
int wait_for_ending_signal();
// The same for at most ms milliseconds; 0 when none came.
int wait_for_ending_signal(unsigned ms);

// Ends the process as sig ends it by default: its exit status, its core dump
// where it has one.
[[noreturn]] void end_by_signal(int sig);

// The ending signals taken by a thread of their own, for a host whose thread
// may be held up in a wait that is not the editor's (a stopped X server that
// never answers, a FIFO, a key script that comes no further). The host's
// thread takes a signal at its next check (claim) and keeps the text as it
// ends, as before; when it does not come to one within a fifth of a second
// while the editor waits for a call into the host (its data whole), the
// watcher keeps the text itself and ends the process, as it does when the
// host's own end is held up after the text is kept. Either way a signal is
// taken and the text kept within a second, whatever the editor waits for.
// The signals must be blocked in every thread (block_ending_signals first).
// One per process, living as long as it.
class SignalWatch {
  public:
    // wake: run in a thread of its own with the signal once one came, to
    // bring the host's thread to a check (it may never return, and may end
    // the process when there is no text to keep). Starts the watcher.
    explicit SignalWatch(std::function<void(int sig)> wake = {});
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

    // In the host's thread: the signal to end the process by, now this
    // thread's to keep the text for; 0 when none came. When the watcher has
    // taken it, this never returns (the watcher ends the process).
    int claim();
    // In the host's thread, once the text is kept: should its own end be held
    // up, the watcher ends the process.
    void kept();
    // In the host's thread: waits, without using the processor, for a
    // signal, and claims it.
    int wait();
    // The same for at most ms milliseconds; 0 when none came.
    int wait_for(unsigned ms);

  private:
    enum State { none, host_took, host_kept, watcher_took };
    void watch();
    [[noreturn]] void park();

    std::function<void(int sig)> wake_;
    std::atomic<int> signal_{0};
    std::atomic<int> state_{none};
    std::mutex mutex_;
    std::condition_variable came_;
};

} // namespace tolu::host
