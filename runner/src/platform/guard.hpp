#pragma once
// The process against a hostile world: descriptors that are closed, signals that would end it
// before it can report, crashes and interrupts.
#include <functional>
#include <string_view>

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

// At the first interrupt (SIGINT or SIGTERM; Ctrl+C or Ctrl+Break on Windows), calls the last
// `on_interrupt` given here with the interrupt's name, on a thread of the runner's own, never in a
// signal handler. A second interrupt ends the process at once. False when interrupts cannot be
// watched (no thread to be had): they then end the process as they always would.
bool watch_interrupts(std::function<void(std::string_view)> on_interrupt);

}  // namespace runner
