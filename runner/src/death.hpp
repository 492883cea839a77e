#pragma once
// The runner's side of death checks (runner/death.hpp).
#include <optional>
#include <string>

namespace runner {

// The variable that tells a child process which death check's statement to run:
// "<test name>#<n>", the n-th death check (from 0) the test reaches.
inline constexpr const char* kDeathCheckVariable = "TESTRUN_DEATH_CHECK";

// Makes this process the child that runs the statement `value` names (the variable's value),
// when it names one; called once at start, before any test runs.
void choose_death_statement(const std::optional<std::string>& value);

}  // namespace runner
