#pragma once
// Strict UTF-8, the one definition the grammar and the runner share: no overlong forms, no
// surrogates, nothing above U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// Written in place of each ill-formed sequence: U+FFFD, which is printable.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 1;  // bytes consumed, at least 1
    bool valid = false;
};

// Decodes the character at `at` (< text.size()). An ill-formed sequence consumes its maximal
// valid prefix, at least one byte, so that each one counts as a single bad character.
constexpr Decoded decode_utf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    if (lead < 0x80U) return {lead, 1, true};

    std::size_t need = 0;
    char32_t value = 0;
    unsigned low = 0x80U, high = 0xBFU;  // range of the second byte
    if (lead >= 0xC2U && lead <= 0xDFU) {
        need = 1;
        value = lead & 0x1FU;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        need = 2;
        value = lead & 0x0FU;
        if (lead == 0xE0U) low = 0xA0U;   // no overlong forms
        if (lead == 0xEDU) high = 0x9FU;  // no surrogates
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        need = 3;
        value = lead & 0x07U;
        if (lead == 0xF0U) low = 0x90U;   // no overlong forms
        if (lead == 0xF4U) high = 0x8FU;  // nothing above U+10FFFF
    } else {
        return {};
    }

    std::size_t length = 1;
    for (std::size_t i = 0; i < need; ++i) {
        if (at + length >= text.size()) return {0, length, false};
        const unsigned next = byte(at + length);
        const unsigned min = i == 0 ? low : 0x80U;
        const unsigned max = i == 0 ? high : 0xBFU;
        if (next < min || next > max) return {0, length, false};
        value = (value << 6) | (next & 0x3FU);
        ++length;
    }
    return {value, length, true};
}

constexpr bool is_valid_utf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decode_utf8(text, at);
        if (!d.valid) return false;
        at += d.length;
    }
    return true;
}

// `bytes` with each ill-formed sequence replaced by one kReplacement.
inline std::string to_valid_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decode_utf8(bytes, at);
        if (d.valid)
            out.append(bytes.substr(at, d.length));
        else
            out += kReplacement;
        at += d.length;
    }
    return out;
}

}  // namespace text
