#pragma once
// The pure parts of the Windows console terminal, portable so that every platform tests them.
#include <array>
#include <cstdint>
#include <string_view>

namespace runner {

// Console attribute bits of a colour number of the 16-colour palette: the console orders the
// three colour bits blue, green, red, and 8 is its intensity bit.
constexpr std::uint16_t console_colour_bits(unsigned colour_number) {
    constexpr std::array<std::uint16_t, 8> kBits{0, 4, 2, 6, 1, 5, 3, 7};
    const auto bits = kBits[colour_number % 8];
    return static_cast<std::uint16_t>(colour_number > 7 ? bits + 8 : bits);
}

// A text attribute: foreground bits in the low four, background bits in the next four.
constexpr std::uint16_t console_attribute(std::uint16_t foreground, std::uint16_t background) {
    return static_cast<std::uint16_t>((foreground & 0x0FU) + (background & 0x0FU) * 16U);
}

// Whether a pipe's file name is the pseudo-terminal of an msys or cygwin terminal emulator:
// its last component begins with "msys-" or "cygwin-" and contains "-pty".
constexpr bool is_terminal_pipe_name(std::u16string_view name) {
    const auto slash = name.find_last_of(u"\\/");
    const std::u16string_view last = slash == std::u16string_view::npos ? name : name.substr(slash + 1);
    const bool prefixed = last.starts_with(u"msys-") || last.starts_with(u"cygwin-");
    return prefixed && last.find(u"-pty") != std::u16string_view::npos;
}

}  // namespace runner
