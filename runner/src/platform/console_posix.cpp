#include <unistd.h>

#include "console.hpp"

namespace runner {

namespace {

// Without a terminal description there is no portable way to colour here, so nothing is written.
class SilentTerminal final : public Terminal {
public:
    IoStatus set_foreground(Output&, Colour) override { return io_ok(); }
    IoStatus reset(Output&) override { return io_ok(); }
};

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

std::unique_ptr<Terminal> make_console_terminal() { return std::make_unique<SilentTerminal>(); }

}  // namespace runner
