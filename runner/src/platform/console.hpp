#pragma once
// What the platform knows about the console: whether stdout is a terminal, and the console
// terminal that colours through text attributes (Windows) or not at all (elsewhere).
#include <memory>

#include "model/results.hpp"

namespace runner {

bool stdout_is_terminal();
// The console terminal; where the platform has none, one that writes nothing.
std::unique_ptr<Terminal> make_console_terminal();

}  // namespace runner
