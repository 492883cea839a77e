#pragma once
// A value from the command line or the environment, made fit to stand inside a one-line message.
#include <cstdio>
#include <string>
#include <string_view>

namespace runner {

// `value` with each control byte written as an escape: \n, \r and \t, any other as \xNN. Every
// other byte, a backslash included, stays as it is, so an ordinary value (a Windows path too)
// reads exactly as it was given.
inline std::string one_line(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace runner
