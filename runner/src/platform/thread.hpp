#pragma once
// Threads with a name and a stack size, which std::thread can set neither of.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace runner {

class Thread {
public:
    virtual ~Thread() = default;
    virtual void join() = 0;
    virtual void detach() = 0;
};

struct SpawnError {
    bool would_block = false;   // out of threads for now: run on the caller's thread instead
    std::string description;    // the system error
};

// Starts `body` on a new thread named `name` (cut to what the system allows) with a stack of
// `stack_size` bytes. On failure returns nullptr and fills `error`.
std::unique_ptr<Thread> spawn_thread(std::string_view name, std::size_t stack_size,
                                     std::function<void()> body, SpawnError& error);

// The number of logical processors; 0 when the system does not say.
std::size_t logical_processors();
// A small number that identifies the calling thread in failure reports.
unsigned long long current_thread_id();

// The current stack as text, one frame a line; empty when the platform cannot say.
std::string capture_stack_trace();

// The current stack as text, one frame a line, with function names (and source positions where
// the program carries them) instead of bare addresses where the platform allows. Reads files and
// allocates: not for signal handlers, which use capture_stack_trace.
std::string readable_stack_trace();

}  // namespace runner
