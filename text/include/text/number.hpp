#pragma once
// Reading an unsigned decimal number, the one definition the argument parser and the runner
// share. Each caller words its own message for a fault.
#include <cstdint>
#include <string_view>

namespace text {

enum class NumberFault : std::uint8_t { None, Empty, NotDecimal, TooLarge };

struct ParsedNumber {
    std::uint64_t value = 0;
    NumberFault fault = NumberFault::None;
};

// An optional leading '+', then decimal digits only, at most `max`. A letter anywhere makes the
// text no number, even after digits that are already too large.
constexpr ParsedNumber parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.empty()) return {0, NumberFault::Empty};
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return {0, NumberFault::NotDecimal};
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return {0, NumberFault::NotDecimal};
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (too_large || digit > max || value > (max - digit) / 10)
            too_large = true;  // keep scanning: a letter later still makes it no number
        else
            value = value * 10 + digit;
    }
    if (too_large) return {0, NumberFault::TooLarge};
    return {value, NumberFault::None};
}

}  // namespace text
