#pragma once
// Helpers shared by the POSIX platform files.
#include <string>

namespace runner::posix {

// The system's text for an errno value, with the number: "No space left on device (os error 28)".
std::string error_text(int code);

}  // namespace runner::posix
