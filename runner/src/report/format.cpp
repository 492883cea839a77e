// Times and captured bytes as report text.
#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "report/reporter.hpp"
#include "report/text_writer.hpp"

namespace runner {

namespace {

std::uint64_t power_of_ten(int exponent) {
    std::uint64_t p = 1;
    for (int i = 0; i < exponent; ++i) p *= 10;
    return p;
}

}  // namespace

std::string format_fixed_seconds(std::chrono::nanoseconds d, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    const std::int64_t count = d.count();
    // Magnitude in unsigned arithmetic so that the most negative count cannot overflow.
    const std::uint64_t ns = count < 0 ? 0U - static_cast<std::uint64_t>(count)
                                       : static_cast<std::uint64_t>(count);
    const std::uint64_t unit = power_of_ten(9 - decimals);
    const std::uint64_t scale = power_of_ten(decimals);
    // Halves round up; nothing else in the report depends on it.
    const std::uint64_t units = ns / unit + (ns % unit >= (unit + 1) / 2 ? 1 : 0);
    std::string text = count < 0 ? "-" : "";
    text += std::to_string(units / scale);
    if (decimals > 0) {
        std::string fraction = std::to_string(units % scale);
        text += '.';
        text.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        text += fraction;
    }
    text += 's';
    return text;
}

std::string shortest_decimal(double value) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) return "0";
    const std::string_view raw(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    const std::size_t e = raw.find('e');
    if (e == std::string_view::npos) return std::string(raw);  // inf and nan land here too

    // "-d.ddde+XX": gather the digits and move the point by the exponent.
    std::string_view mantissa = raw.substr(0, e);
    std::string text;
    if (!mantissa.empty() && mantissa.front() == '-') {
        text = "-";
        mantissa.remove_prefix(1);
    }
    std::string digits;
    int before_point = 0;  // digits before the point in the mantissa
    bool seen_point = false;
    for (const char c : mantissa) {
        if (c == '.') {
            seen_point = true;
            continue;
        }
        digits += c;
        if (!seen_point) ++before_point;
    }
    int exponent = 0;
    std::string_view exp_text = raw.substr(e + 1);
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

    const int point = before_point + exponent;  // digits before the point in the result
    const int length = static_cast<int>(digits.size());
    if (point <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point >= length) {
        text += digits;
        text.append(static_cast<std::size_t>(point - length), '0');
    } else {
        text += digits.substr(0, static_cast<std::size_t>(point));
        text += '.';
        text += digits.substr(static_cast<std::size_t>(point));
    }
    return text;
}

std::string format_shortest_seconds(std::chrono::nanoseconds d) {
    // Whole seconds and the rest apart, so that exact values such as 1.5 s stay exact.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
    const auto rest = d - whole;
    const double seconds =
        static_cast<double>(whole.count()) + static_cast<double>(rest.count()) / 1e9;
    return shortest_decimal(seconds);
}

}  // namespace runner
