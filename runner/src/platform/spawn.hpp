#pragma once
// This same program run again as a child process, never through a shell, and how it ended.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct ChildRun {
    std::optional<std::string> error;  // the child could not be started: the system error
    std::string err_output;            // what it wrote to standard error, up to `keep` bytes
    std::size_t err_dropped = 0;       // bytes it wrote beyond those
    bool signalled = false;            // killed by a signal (POSIX only); otherwise it exited
    std::uint32_t code = 0;            // the signal's number, or the exit status
};

// A variable for the child: set to `value`, or removed when there is none.
struct EnvChange {
    std::string_view name;
    std::optional<std::string> value;
};

// Runs the program's own executable with `arguments` after the program name, standard input
// and output on the null device, standard error read here and the environment changed by
// `changes`; waits until it ends. An interrupt, or the process ending early, ends it too.
ChildRun run_self(const std::vector<std::string>& arguments, const std::vector<EnvChange>& changes,
                  std::size_t keep);

// Kills the children `run_self` is waiting for. For a process that is about to exit.
void end_children() noexcept;

// How the child ended: "killed by signal 6 (SIGABRT)", "exit status 3".
std::string describe_end(const ChildRun& run);

}  // namespace runner
