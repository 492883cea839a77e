#pragma once
#include <cstdint>
#include <string>

namespace args {

enum class ErrorKind : std::uint8_t {
    UnrecognizedCommand,  // a word in command position names no command
    UnexpectedArgument,   // an undeclared option, or a word beyond the positionals
    BadValue,             // a value that does not parse as its type, or an option without one
    MissingArgument,      // a required positional is absent
    MissingCommand,       // a required sub-command is absent
    HelpRequested,        // -h, --help or `help`; the message is the help text
    HelpOnEmpty,          // a command that shows help when empty got nothing; the message is its help
};

struct Error {
    ErrorKind kind;
    std::string message;
};

}  // namespace args
