#pragma once
// The process against a hostile world: descriptors that are closed, signals that would end it
// before it can report, crashes and interrupts.
#include <string_view>

#include "thread.hpp"

namespace runner {

// Makes the standard descriptors valid (a closed one stays unusable, so its writes still fail)
// and ignores the signals whose errors are better seen as return values. Runs by itself before
// `main`; calling it again does no harm.
void harden_process();

// From now on a crash writes one line on standard error naming the signal and the tests running
// (see crash.hpp), with the crashing thread's stack trace when traces are on, and then ends the
// process as the signal would have.
void report_crashes();

// Gives the calling thread a stack of its own for the crash report, so a stack overflow can be
// reported too. Undone by the destructor, on the same thread.
class CrashStack {
public:
    CrashStack();
    ~CrashStack();
    CrashStack(const CrashStack&) = delete;
    CrashStack& operator=(const CrashStack&) = delete;

private:
    void* memory_ = nullptr;
};

// From now on the first interrupt (SIGINT or SIGTERM; Ctrl+C or Ctrl+Break on Windows) is kept
// and rings `bell`, which must never be destroyed; a second interrupt ends the process at once.
// Nothing else runs in the signal handler. False when interrupts cannot be watched: they then
// end the process as they always would.
bool watch_interrupts(Doorbell& bell);

// The first interrupt's name ("SIGINT", "SIGTERM", "Ctrl+C" or "Ctrl+Break"); empty until one
// has arrived.
std::string_view first_interrupt() noexcept;

}  // namespace runner
