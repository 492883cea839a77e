#pragma once
// Helpers shared by the POSIX platform files.
#include <string>
#include <string_view>

namespace runner::posix {

// The system's text for an errno value, with the number: "No space left on device (os error 28)".
std::string error_text(int code);

// Writes all of `bytes` to `fd`, waiting while a non-blocking pipe is full; 0, or the errno of
// the first failure. Async-signal-safe.
int write_fd(int fd, std::string_view bytes);

}  // namespace runner::posix
