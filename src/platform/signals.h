// The signals that end a process, as the editor's hosts take them: none may
// end it without the unsaved text being kept.
#pragma once

#include <signal.h>

namespace tolu::host {

// The signals that come from outside and end the process by default:
// SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
// SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT and the real-time signals. (The
// faults of the program itself, SIGSEGV and the like, are the crash rescue's:
// see rescue.h; SIGKILL cannot be taken.)
sigset_t ending_signals();

// SIGPIPE and SIGXFSZ ignored: a write to a pipe nobody reads, or past the
// file-size limit, then fails (EPIPE, EFBIG) and is handled as any failed
// write, instead of ending the process.
void ignore_write_signals();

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

} // namespace tolu::host
