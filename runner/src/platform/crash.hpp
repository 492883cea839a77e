#pragma once
// What a crash report reads without locks or allocation: which tests are running, and whether
// reports carry stack traces. The same goes for the reports of an exit inside a test and of an
// interrupt that finds a test on the runner's own thread.
#include <cstddef>
#include <string_view>

namespace runner {

// Turns stack traces in failure and crash reports on or off for the whole process.
void set_backtrace_enabled(bool enabled);
bool backtrace_enabled();

// Marks the calling thread as running the test `name` (which must outlive the scope). Scopes on
// one thread nest, and each ends on the thread where it began.
class RunningTest {
public:
    explicit RunningTest(const std::string_view& name);
    ~RunningTest();
    RunningTest(const RunningTest&) = delete;
    RunningTest& operator=(const RunningTest&) = delete;

private:
    std::size_t slot_;
    const std::string_view* outer_;
};

// The name of the test the calling thread runs; null outside a test.
const std::string_view* running_test() noexcept;

// Writes the crash line for `signal` (such as "SIGSEGV (segmentation fault)") into `buffer`,
// line feed included, cut to `capacity`; returns its length. The calling thread's test comes
// first. Async-signal-safe: no allocation, no lock.
std::size_t crash_line(char* buffer, std::size_t capacity, std::string_view signal);

// Writes the line for a call such as "exit(3)" that ends the process while tests run, in the form
// of `crash_line`; returns 0, writing nothing, when no test is running. Async-signal-safe.
std::size_t exit_line(char* buffer, std::size_t capacity, std::string_view call);
// From now on an exit is what the process is for (a death check's statement runs), not a test
// cutting the run short: `exit_line` writes nothing.
void expect_exit() noexcept;

// Writes the line for an interrupt (such as "SIGTERM") that arrives while the runner's own thread
// runs the test `test`. Async-signal-safe.
std::size_t interrupt_line(char* buffer, std::size_t capacity, std::string_view interrupt,
                           std::string_view test);

// A status as decimal text into `digits` (room for 12 bytes); returns the text. Async-signal-safe.
std::string_view status_text(int status, char (&digits)[12]);

}  // namespace runner
